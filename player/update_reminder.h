// The reminder to look for a newer version, shown by a player installed beside the tools'
// front-end program. Dates are kept as "%04i-%02i-%02i" texts, which order as the dates do.
#pragma once

#include <cstdint>
#include <string>

namespace player {

constexpr char kFrontEndProgram[] = "qelvideo.exe";
constexpr char kReminderTitle[] = "New version check...";
constexpr char kReminderQuestion[] =
    "It's been a while since you checked for a more recent Zerva version.\n\n"
    "Would you like to check for a newer version of Zerva on the Internet?\n\n"
    "If you choose to check for a new version, Zerva will close to allow the update to install.";
constexpr char kUpdatePagePath[] = "/scripts/zervaver.asp?ver=";
constexpr uint32_t kUpdatePageWaitMs = 250;

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

std::string date_text(const CalendarDate& date);
// The same day two months earlier; January and February go back into the previous year. The
// day is kept even where that month is shorter: the text still orders correctly.
CalendarDate two_months_before(CalendarDate date);
// Seven days earlier, taking every month as 30 days long: days 1 to 7 become the day plus 23 in
// the previous month.
CalendarDate seven_days_before(CalendarDate date);

// The front-end program's path: beside the program, whose path uses "\" or "/".
std::string front_end_path(const std::string& program_path);
// The update page for this version on the maker's site.
std::string update_page_address(const std::string& site, const std::string& version);

// What the reminder needs of the platform.
class ReminderPlatform {
 public:
  virtual ~ReminderPlatform() = default;
  virtual bool file_exists(const std::string& path) = 0;
  virtual CalendarDate today() = 0;
  // "QEL Video Tools" / LastVersionCheckDate of the user's profile, or fallback when absent.
  virtual std::string last_check_date(const std::string& fallback) = 0;
  virtual void write_last_check_date(const std::string& date) = 0;
  virtual bool ask_yes_no(const char* question, const char* title) = 0;
  virtual void open_web_page(const std::string& address) = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
};

struct ProgramBuild {
  std::string program_path;
  std::string build_date;  // "%04i-%02i-%02i"
  std::string version;
  std::string site;        // the maker's site
};

// Whether a reminder is due today for a build of build_date last answered on last_check.
bool reminder_due(const CalendarDate& today, const std::string& build_date, const std::string& last_check);

// Runs the reminder before a movie is opened. True when the user chose to update: the update
// page is open and the player must close (exit code 1).
bool remind_to_update(ReminderPlatform* platform, const ProgramBuild& build);

}  // namespace player

/*
 * Decides whether to remind the user to look for a newer version, and runs that exchange through a
 * ReminderPlatform. Dates are compared as zero-padded texts, so plain string comparison orders
 * them. remind_to_update checks for the front-end program, asks reminder_due, records today before
 * asking, then opens the update page and records the date again.
 */
#include "player/update_reminder.h"

#include <cstdio>

namespace player {

std::string date_text(const CalendarDate& date) {
  char text[40];
  // For {2005, 6, 21} the text is "2005-06-21"; the fixed widths are what make text order match
  // date order.
  std::snprintf(text, sizeof text, "%04i-%02i-%02i", date.year, date.month, date.day);
  return text;
}

// For 2006-02-10 the month becomes 0, so the result is 2005-12-10.
CalendarDate two_months_before(CalendarDate date) {
  date.month -= 2;
  if (date.month < 1) {
    date.month += 12;
    --date.year;
  }
  return date;
}

CalendarDate seven_days_before(CalendarDate date) {
  if (date.day > 7) {
    date.day -= 7;
    return date;
  }
  // For 2006-01-03 the result is 2005-12-26.
  date.day += 23;
  if (--date.month < 1) {
    date.month = 12;
    --date.year;
  }
  return date;
}

std::string front_end_path(const std::string& program_path) {
  size_t slash = program_path.find_last_of("\\/");
  // Without any separator the folder is empty and the front-end name is returned bare.
  std::string folder = slash == std::string::npos ? std::string() : program_path.substr(0, slash + 1);
  return folder + kFrontEndProgram;
}

std::string update_page_address(const std::string& site, const std::string& version) {
  std::string address = site;
  if (!address.empty() && address.back() == '/') address.pop_back();  // the path brings its own
  return address + kUpdatePagePath + version;
}

// For today 2006-03-10, a build of "2005-06-21" is older than "2006-01-10", so a reminder is due
// if last_check is before "2006-03-03". The caller passes the build date as last_check's fallback,
// so a missing record counts as a check on the build date.
bool reminder_due(const CalendarDate& today, const std::string& build_date, const std::string& last_check) {
  // Young builds are not worth a reminder.
  if (build_date >= date_text(two_months_before(today))) return false;
  return last_check < date_text(seven_days_before(today));
}

bool remind_to_update(ReminderPlatform* platform, const ProgramBuild& build) {
  if (!platform->file_exists(front_end_path(build.program_path))) return false;
  CalendarDate today = platform->today();
  if (!reminder_due(today, build.build_date, platform->last_check_date(build.build_date))) return false;
  std::string today_text = date_text(today);
  // Written before asking, so that a "no" also waits a week.
  platform->write_last_check_date(today_text);
  if (!platform->ask_yes_no(kReminderQuestion, kReminderTitle)) return false;
  platform->open_web_page(update_page_address(build.site, build.version));
  platform->sleep_ms(kUpdatePageWaitMs);
  platform->write_last_check_date(today_text);
  return true;
}

}  // namespace player

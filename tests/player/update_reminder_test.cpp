// The update reminder: its date arithmetic as text, and when it asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/update_reminder.h"

namespace {

using player::CalendarDate;

// Two months back moves only the month, borrowing a year in January and February and keeping the
// day even where the month lacks it. Seven days back subtracts 7 from day 8 on, and otherwise
// takes day + 23 in the previous month, so March 7 gives February 30. The text pads the year to
// four digits and the month and day to two.
TEST(ReminderDates, TwoMonthsAndSevenDaysBefore) {
  const struct {
    CalendarDate today;
    const char* text;
    const char* two_months;
    const char* seven_days;
  } cases[] = {
      {{2026, 12, 14}, "2026-12-14", "2026-10-14", "2026-12-07"},
      {{2026, 1, 15}, "2026-01-15", "2025-11-15", "2026-01-08"},   // January: back into last year
      {{2026, 2, 28}, "2026-02-28", "2025-12-28", "2026-02-21"},   // February too
      {{2026, 3, 8}, "2026-03-08", "2026-01-08", "2026-03-01"},    // day 8 stays in the month
      {{2026, 3, 7}, "2026-03-07", "2026-01-07", "2026-02-30"},    // days 1-7: day + 23, last month
      {{2026, 3, 1}, "2026-03-01", "2026-01-01", "2026-02-24"},
      {{2026, 1, 1}, "2026-01-01", "2025-11-01", "2025-12-24"},    // and across the year
      {{2026, 4, 30}, "2026-04-30", "2026-02-30", "2026-04-23"},   // the day is kept
      {{999, 9, 9}, "0999-09-09", "0999-07-09", "0999-09-02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(player::date_text(c.today), c.text);
    EXPECT_EQ(player::date_text(player::two_months_before(c.today)), c.two_months) << c.text;
    EXPECT_EQ(player::date_text(player::seven_days_before(c.today)), c.seven_days) << c.text;
  }
}

// A reminder is due only when the build is strictly older than two months before today and the
// last answer is strictly older than seven days before today. For example, on 2005-08-22 two
// months back is 2005-06-22, which is later than the 2005-06-21 build, so it is due; on 2026-12-14
// a last answer of 2026-12-07 equals seven days back and is not due.
TEST(ReminderDates, DueForOldBuildsAWeekAfterTheLastAnswer) {
  const struct {
    CalendarDate today;
    const char* build;
    const char* last;
    bool due;
  } cases[] = {
      {{2005, 8, 21}, "2005-06-21", "2005-06-21", false},  // the build is two months old: young
      {{2005, 8, 22}, "2005-06-21", "2005-06-21", true},
      {{2026, 12, 14}, "2005-06-21", "2026-12-13", false},  // answered yesterday
      {{2026, 12, 14}, "2005-06-21", "2026-12-07", false},  // exactly seven days ago
      {{2026, 12, 14}, "2005-06-21", "2026-12-06", true},
      {{2026, 3, 3}, "2005-06-21", "2026-02-26", false},   // seven days back is "2026-02-26"
      {{2026, 3, 3}, "2005-06-21", "2026-02-25", true},
      {{2026, 12, 14}, "2026-11-01", "2005-06-21", false},  // a young build never reminds
  };
  for (const auto& c : cases)
    EXPECT_EQ(player::reminder_due(c.today, c.build, c.last), c.due)
        << player::date_text(c.today) << " build " << c.build << " last " << c.last;
}

// The front end replaces the last part of the path after '\' or '/', and a bare name is replaced
// whole. The page address is joined the same way whether or not the site ends in '/'.
TEST(ReminderPlaces, FrontEndBesideTheProgramAndTheUpdatePage) {
  EXPECT_EQ(player::front_end_path("C:\\Zerva\\zervaplay.exe"), "C:\\Zerva\\qelvideo.exe");
  EXPECT_EQ(player::front_end_path("Z:/tmp/a b/zerva.scr"), "Z:/tmp/a b/qelvideo.exe");
  EXPECT_EQ(player::front_end_path("zervaplay.exe"), "qelvideo.exe");
  EXPECT_EQ(player::update_page_address("https://zerva.example/", "1.0"),
            "https://zerva.example/scripts/zervaver.asp?ver=1.0");
  EXPECT_EQ(player::update_page_address("http://maker.test", "2.5"), "http://maker.test/scripts/zervaver.asp?ver=2.5");
}

// Records every call in events in order, so tests can check which steps ran and in what sequence.
class FakeReminderPlatform : public player::ReminderPlatform {
 public:
  std::vector<std::string> files;
  CalendarDate date{2026, 12, 14};
  std::string profile;  // "" = absent
  bool answer_yes = false;
  std::vector<std::string> events;

  bool file_exists(const std::string& path) override {
    for (const std::string& f : files)
      if (f == path) return true;
    return false;
  }
  CalendarDate today() override { return date; }
  // An empty profile stands for no stored date and returns the caller's fallback.
  std::string last_check_date(const std::string& fallback) override { return profile.empty() ? fallback : profile; }
  void write_last_check_date(const std::string& text) override {
    profile = text;
    events.push_back("write " + text);
  }
  bool ask_yes_no(const char* question, const char* title) override {
    events.push_back(std::string("ask ") + title);
    // The question text must match exactly; only the title is recorded in events.
    EXPECT_STREQ(question,
                 "It's been a while since you checked for a more recent Zerva version.\n\nWould you like to check "
                 "for a newer version of Zerva on the Internet?\n\nIf you choose to check for a new version, Zerva "
                 "will close to allow the update to install.");
    return answer_yes;
  }
  void open_web_page(const std::string& address) override { events.push_back("open " + address); }
  void sleep_ms(uint32_t ms) override { events.push_back("sleep " + std::to_string(ms)); }
};

// The fields are the program path, build date, version and update site that the reminder uses.
const player::ProgramBuild kBuild{"C:\\Zerva\\zervaplay.exe", "2005-06-21", "1.0", "https://zerva.example"};

TEST(UpdateReminder, AnsweredNoAsksAgainAWeekLater) {
  FakeReminderPlatform p;
  p.files = {"C:\\Zerva\\qelvideo.exe"};
  EXPECT_FALSE(player::remind_to_update(&p, kBuild));
  // Today's date is written before the question, so answering no still postpones the next
  // reminder.
  EXPECT_EQ(p.events, (std::vector<std::string>{"write 2026-12-14", "ask New version check..."}));
  // Not on the same day, nor on the next, nor a week later; a day after that it asks again.
  for (int day : {14, 15, 21}) {
    p.events.clear();
    p.date = {2026, 12, day};
    EXPECT_FALSE(player::remind_to_update(&p, kBuild));
    EXPECT_TRUE(p.events.empty()) << day;
  }
  p.date = {2026, 12, 22};
  EXPECT_FALSE(player::remind_to_update(&p, kBuild));
  EXPECT_EQ(p.events.size(), 2u);
}

TEST(UpdateReminder, AnsweredYesOpensTheUpdatePageAndCloses) {
  FakeReminderPlatform p;
  p.files = {"C:\\Zerva\\qelvideo.exe"};
  p.answer_yes = true;
  EXPECT_TRUE(player::remind_to_update(&p, kBuild));
  // After a yes, the page is opened, the reminder waits 250 ms, writes the date again and returns
  // true.
  EXPECT_EQ(p.events, (std::vector<std::string>{"write 2026-12-14", "ask New version check...",
                                                 "open https://zerva.example/scripts/zervaver.asp?ver=1.0",
                                                 "sleep 250", "write 2026-12-14"}));
}

TEST(UpdateReminder, NothingWithoutTheFrontEndProgram) {
  FakeReminderPlatform p;
  // Only a file at exactly the path beside the program counts, and without it not even the date is
  // written.
  p.files = {"C:\\Other\\qelvideo.exe", "C:\\Zerva\\qelvideo.ex"};
  p.answer_yes = true;
  EXPECT_FALSE(player::remind_to_update(&p, kBuild));
  EXPECT_TRUE(p.events.empty());
}

}  // namespace

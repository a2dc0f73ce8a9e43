/*
 * Turns the counts of a finished run into lines on standard error, by way of `Report`. Warnings
 * come first: a single sitemap file past the protocol's limits, then a rule that left out every
 * page. After them one summary line is built clause by clause and sent last, with the time taken.
 * The counts are only read here, and nothing in them changes the run's exit status.
 */
#include "app/cli_report.h"

#include <charconv>

#include "app/sets/sitemap_files.h"
#include "engine/pages/news_entry.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {

// The caller passes `--explain` as `by_rule`: it adds the counts by rule and drops the hints to
// use `--explain`. With `--quiet` the caller skips this function, warnings included.
void ReportLimitsAndSummary(const RunStats& stats, std::size_t bytes, std::size_t files,
                            std::uint64_t held_back, double seconds, bool by_rule, Report& report) {
  // Split into children, each file is within the limits.
  if (files == 1 && stats.entries > kMaxEntries) {
    report.Line("warning: " + Counted(stats.entries, "entry", "entries") +
                "; one sitemap file may hold " + std::to_string(kMaxEntries) + " at most");
  }
  // News entries have a limit of their own, so one file can draw this warning as well as the one
  // on entries. A count exactly at a limit draws none.
  if (files == 1 && stats.news_entries > kMaxNewsEntries) {
    report.Line("warning: " + Counted(stats.news_entries, "news entry", "news entries") +
                "; one sitemap file may hold " + std::to_string(kMaxNewsEntries) + " at most");
  }
  if (files == 1 && bytes > kMaxBytes) {
    report.Line("warning: " + std::to_string(bytes) + " bytes; one sitemap file may hold " +
                std::to_string(kMaxBytes) + " at most");
  }
  // The end given to `to_chars` is one short of the array, which keeps a byte for the terminator
  // it does not write itself. 1.5 seconds becomes "1.50", whatever the locale.
  char time[32];
  *std::to_chars(time, time + sizeof time - 1, seconds, std::chars_format::fixed, 2).ptr = '\0';
  // One rule that leaves out every page is most likely a site built for another address
  // (canonical links at file:///usr/share/doc/..., say): worth a line of its own.
  for (const Refusal rule :
       {Refusal::kRobotsTxt, Refusal::kNoindex, Refusal::kCanonical, Refusal::kRedirect}) {
    const std::uint64_t left_out = stats.pages_refused_by[static_cast<std::size_t>(rule)];
    // Without the test for pages, a site with none would match 0 == 0 and draw the warning for all
    // four rules.
    if (stats.pages > 0 && left_out == stats.pages) {
      report.Line("warning: the rule '" + std::string(RefusalName(rule)) +
                  "' left out every page (" + Counted(stats.pages, "page", "pages") +
                  "); see --explain");
    }
  }
  // An empty sitemap where there was something to list says so first: it is most likely a
  // rule or a setting that the site did not mean.
  const bool all_refused = stats.entries == 0 && stats.items_refused + stats.folders_refused > 0;
  // A run with no entries and nothing refused takes the other branch and gets the plain count.
  std::string summary = (all_refused ? std::string(by_rule ? "no entry written; "
                                                           : "no entry written: see --explain; ")
                                     : Counted(stats.entries, "entry", "entries") + " written; ") +
                        Counted(stats.items_refused, "item", "items") + " and " +
                        Counted(stats.folders_refused, "folder", "folders") + " refused; ";
  if (by_rule) {
    std::string counts;
    // The index is cast back to `Refusal`, so the enum's values must run from 0 to `kRefusalKinds`
    // - 1 without gaps. Rules that refused nothing are passed over.
    for (std::size_t rule = 0; rule < kRefusalKinds; ++rule) {
      if (stats.refused_by[rule] == 0) continue;
      if (!counts.empty()) counts += ", ";
      counts += std::to_string(stats.refused_by[rule]);
      counts += ' ';
      counts += RefusalName(static_cast<Refusal>(rule));
    }
    summary += "left out by rule: ";
    summary += counts.empty() ? std::string("none") : counts;
    summary += "; ";
  }
  if (stats.skipped > 0) summary += Counted(stats.skipped, "item", "items") + " skipped; ";
  // Ends each of the four "problem" clauses below; it carries its own "; ", so those clauses add
  // none.
  const char* see = by_rule ? "; " : " (see --explain); ";
  if (stats.hreflang_problems > 0) {
    summary += Counted(stats.hreflang_problems, "hreflang problem", "hreflang problems") + see;
  }
  if (stats.image_problems > 0) {
    summary += Counted(stats.image_problems, "image problem", "image problems") + see;
  }
  if (stats.videos > 0) summary += Counted(stats.videos, "video", "videos") + " listed; ";
  if (stats.video_problems > 0) {
    summary += Counted(stats.video_problems, "video problem", "video problems") + see;
  }
  if (stats.news_entries > 0) {
    summary += Counted(stats.news_entries, "news entry", "news entries") + "; ";
  }
  if (stats.news_problems > 0) {
    summary += Counted(stats.news_problems, "news problem", "news problems") + see;
  }
  if (stats.chrome_images > 0) {
    summary += Counted(stats.chrome_images, "image", "images") +
               " of the site's chrome left out (see image_chrome); ";
  }
  if (stats.decorative_images > 0) {
    summary +=
        Counted(stats.decorative_images, "decorative image", "decorative images") + " left out; ";
  }
  if (stats.future_dates > 0) {
    summary +=
        Counted(stats.future_dates, "entry", "entries") + " dated in the future, without lastmod; ";
  }
  // One count above zero shows all three, so a run may say "0 changed, 40 unchanged, 0 new".
  if (stats.content_changed + stats.content_unchanged + stats.content_new > 0) {
    summary += "by content: " + std::to_string(stats.content_changed) + " changed, " +
               std::to_string(stats.content_unchanged) + " unchanged, " +
               std::to_string(stats.content_new) + " new; ";
  }
  if (files > 1) summary += "split into " + Counted(files, "file", "files") + " and an index; ";
  if (held_back > 0) {
    summary += Counted(held_back, "URL", "URLs") +
               " of the earlier set held back from the changes, "
               "not judged this run; ";
  }
  // Every clause ends in "; ", so the time can follow directly, as in "12 entries written; 3 items
  // and 2 folders refused; 0.42 s". A new clause must end the same way.
  report.Line(summary + time + " s");
}

}  // namespace crear

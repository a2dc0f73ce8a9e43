#include "app/plan_checks.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/indexnow.h"
#include "app/sets/sitemap_files.h"
#include "app/sitemap_output.h"
#include "app/sitemap_page.h"
#include "engine/history/content_dates.h"
#include "engine/urls/item_url.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/real_file_system.h"
#include "platform/text.h"

namespace crear {

// Where the IndexNow key's file goes: its path on the site, and in the site's folder.
std::string KeyPathOnSite(const SiteSettings& settings) {
  // "/.txt" without a key, as the push's checks refuse before it is used.
  return settings.indexnow_key || settings.indexnow_key_location ? settings.IndexNowKeyPath()
                                                                 : "/.txt";
}
std::string KeyFile(const CliOptions& options, const SiteSettings& settings) {
  return JoinPath(WithoutTrailingSlashes(options.dir), KeyPathOnSite(settings).substr(1));
}

// Whether the run pushes what changed: IndexNow named, and a sitemap file whose earlier set
// says what did.
bool Pushes(const RunPlan& plan) { return plan.settings.indexnow && plan.outputs.file; }

namespace {

// Whether the dates file is the settings file's doing.
bool SettingsNameDates(const CliOptions& options, const RunPlan& plan) {
  return !options.overrides.outputs.dates && plan.settings.dates_file.has_value();
}

std::string DatesNamedBy(const CliOptions& options, const RunPlan& plan) {
  if (SettingsNameDates(options, plan)) return plan.settings.dates_file_where + ": dates_file";
  return options.overrides.outputs.dates ? "--dates" : "the dates file";
}

}  // namespace

std::vector<NamedOutput> NamedOutputs(const CliOptions& options, const RunPlan& plan) {
  std::vector<NamedOutput> named;
  if (plan.outputs.file) named.push_back({"-o", *plan.outputs.file, plan.outputs.split});
  if (plan.outputs.html) {
    named.push_back({options.overrides.outputs.html || !plan.settings.html_page
                         ? "--html"
                         : plan.settings.html_page_where + ": html",
                     *plan.outputs.html, true});
  }
  if (plan.outputs.changes && *plan.outputs.changes != "-") {
    named.push_back({"--changes", *plan.outputs.changes, false});
  }
  if (plan.outputs.dates && plan.settings.DigestsPages()) {
    named.push_back({DatesNamedBy(options, plan), *plan.outputs.dates, false});
  }
  if (Pushes(plan)) {
    named.push_back({plan.settings.indexnow_key_location
                         ? plan.settings.indexnow_key_location_where + ": indexnow_key_location"
                         : "the IndexNow key's file",
                     KeyFile(options, plan.settings), false});
    named.push_back({"the list still to push", NotPushedListOf(*plan.outputs.file), false});
  }
  return named;
}

namespace {

// Whether `file` lies in the site's folder `dir`, also once links are followed; true where
// the folder cannot be resolved (the run says why).
bool LiesInSite(const std::string& file, const std::string& dir) {
  char site[PATH_MAX];
  if (realpath(dir.c_str(), site) == nullptr) return true;
  const std::optional<std::string> beside = InRealFolder(file);
  bool inside = !beside || IsInsideFolder(*beside, site);
  try {
    if (beside) inside = inside && IsInsideFolder(ResolvedPath(file), site);
  } catch (const Failure&) {
    inside = false;
  }
  return inside;
}

// What the site's settings file writes lies in the site, not through a link that leaves it:
// a contributor's settings file must not write over the user's files.
std::optional<std::string> SettingsOutputOutside(const CliOptions& options, const RunPlan& plan) {
  if (!options.overrides.outputs.html && plan.settings.html_page && plan.outputs.html &&
      !LiesInSite(*plan.outputs.html, options.dir)) {
    return plan.settings.html_page_where + ": html: '" + *plan.settings.html_page +
           "' lies outside the site's folder " + options.dir;
  }
  if (plan.settings.DigestsPages() && SettingsNameDates(options, plan) && plan.outputs.dates &&
      !LiesInSite(*plan.outputs.dates, options.dir)) {
    return DatesNamedBy(options, plan) + ": '" + *plan.settings.dates_file +
           "' lies outside the site's folder " + options.dir;
  }
  if (Pushes(plan) && plan.settings.indexnow_key_location &&
      !LiesInSite(KeyFile(options, plan.settings), options.dir)) {
    return plan.settings.indexnow_key_location_where + ": indexnow_key_location: '" +
           *plan.settings.indexnow_key_location + "' lies outside the site's folder " + options.dir;
  }
  return std::nullopt;
}

// What a push needs and lacks, or none.
std::optional<std::string> PushLacks(const CliOptions& options, const RunPlan& plan) {
  if (!Pushes(plan)) return std::nullopt;
  if (!plan.settings.indexnow_key) {
    return "indexnow: needs indexnow_key, the key that its file on the site holds (--init "
           "writes a settings file with a fresh one)";
  }
  if (IsBlank(options.server)) return "indexnow: needs --server, the site whose URLs it pushes";
  return std::nullopt;
}

// Where a path that the settings file names would write over a file of the site's that is
// not of this run's making (a key's file holding its key and a page of ours are): the
// refusal naming both. A contributor's settings file must not replace the site's pages,
// nor the settings file itself.
std::optional<std::string> SettingsOutputOverSiteFile(const CliOptions& options,
                                                      const RunPlan& plan) {
  const auto over = [](const std::string& setting, const std::string& path) {
    return setting + " would write over " + path + ", a file of the site's";
  };
  const auto stands = [](const std::string& path, struct stat* st) {
    return lstat(path.c_str(), st) == 0;
  };
  struct stat st {};
  if (plan.outputs.html && !options.overrides.outputs.html && plan.settings.html_page &&
      stands(*plan.outputs.html, &st) && !IsSitemapPage(*plan.outputs.html)) {
    return over(plan.settings.html_page_where + ": html: '" + *plan.settings.html_page + "'",
                *plan.outputs.html);
  }
  if (plan.settings.DigestsPages() && SettingsNameDates(options, plan) && plan.outputs.dates &&
      stands(*plan.outputs.dates, &st)) {
    // A dates file of ours says so on its first line.
    const std::optional<std::string> held = FirstBytesOfFileAt(*plan.outputs.dates, 64);
    if (!held || !IsDatesFileStart(*held)) {
      return over(DatesNamedBy(options, plan) + ": '" + *plan.settings.dates_file + "'",
                  *plan.outputs.dates);
    }
  }
  if (Pushes(plan)) {
    const std::string key_file = KeyFile(options, plan.settings);
    if (stands(key_file, &st)) {
      // A key's file of ours holds the key alone; one over 1 KiB is none of ours.
      const std::optional<std::string> held = FirstBytesOfFileAt(key_file, 1025);
      if (!held || held->size() > 1024 || TrimAsciiSpace(*held) != *plan.settings.indexnow_key) {
        return over(plan.settings.indexnow_key_location
                        ? plan.settings.indexnow_key_location_where + ": indexnow_key_location: '" +
                              *plan.settings.indexnow_key_location + "'"
                        : "indexnow_key: the key's file",
                    key_file);
      }
    }
  }
  return std::nullopt;
}

// Two outputs that would be written to one file (after links are followed), or one at the
// name of another's child: the usage error naming both.
std::optional<std::string> OutputsClash(const CliOptions& options, const RunPlan& plan) {
  const std::vector<NamedOutput> named = NamedOutputs(options, plan);
  const auto resolved = [](const std::string& path) {
    try {
      return ResolvedPath(path);
    } catch (const Failure&) {
      return path;  // its write says what is wrong
    }
  };
  const auto quoted = [](const NamedOutput& output) {
    return output.option + " '" + output.path + "'";
  };
  for (std::size_t i = 0; i < named.size(); ++i) {
    for (std::size_t j = 0; j < named.size(); ++j) {
      if (i == j) continue;
      const NamedOutput& a = named[i];
      const NamedOutput& b = named[j];
      if (i < j && resolved(a.path) == resolved(b.path)) {
        return quoted(a) + " and " + quoted(b) + " name the same file";
      }
      if (!a.with_children) continue;
      // A's children stand beside A, in its folder, whatever links lie there.
      const std::optional<std::string> a_folder = InRealFolder(a.path);
      if (!a_folder) continue;
      const std::string folder = FolderOfPath(*a_folder);
      for (const std::optional<std::string>& b_path :
           {std::optional(resolved(b.path)), InRealFolder(b.path)}) {
        if (b_path && FolderOfPath(*b_path) == folder && IsChildName(a.path, BaseName(*b_path))) {
          return quoted(b) + " has the name of one of the files beside " + quoted(a) +
                 " that go with it";
        }
      }
    }
  }
  return std::nullopt;
}

// The outputs that lie in the site's folder, which the walk must not list.
std::vector<OwnOutput> OwnOutputsIn(const CliOptions& options, const RunPlan& plan) {
  std::vector<OwnOutput> own;
  const std::string& site = options.dir;
  for (const NamedOutput& output : NamedOutputs(options, plan)) {
    if (const std::optional<std::string> folder = FolderInSite(output.path, site)) {
      own.push_back({*folder + BaseName(output.path), output.with_children});
    }
  }
  return own;
}

}  // namespace

std::optional<std::string> FinishPlan(const CliOptions& options, RunPlan& plan) {
  if (plan.settings.DigestsPages() && !plan.outputs.dates) {
    return "lastmod = \"content\" keeps each page's digest and date for the next run, in a "
           "dates file: it needs -o FILE (beside which FILE.dates is kept) or --dates FILE "
           "(try --help)";
  }
  if (const std::optional<std::string> error = SettingsOutputOutside(options, plan)) {
    return "settings refused: " + *error;
  }
  if (const std::optional<std::string> error = PushLacks(options, plan)) {
    return "settings refused: " + *error;
  }
  if (const std::optional<std::string> error = SettingsOutputOverSiteFile(options, plan)) {
    return "settings refused: " + *error;
  }
  if (const std::optional<std::string> error = OutputsClash(options, plan)) {
    return *error + " (try --help)";
  }
  // Neither the key's file nor the list of URLs still to push is a page of the site's.
  plan.own_outputs = OwnOutputsIn(options, plan);
  return std::nullopt;
}

}  // namespace crear

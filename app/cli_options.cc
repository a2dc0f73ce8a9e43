/*
 * Turns the command line into CliOptions: CLI11 splits and matches the arguments, and the table of
 * settings supplies part of the options. ParseOptions registers the options, each bound to a field
 * or to a local variable, then hands CLI11 the arguments in reverse, and last converts the locals
 * into typed values and overrides. Validators refuse bad text during the parse, which is why the
 * conversions after it dereference their results without a test. An error comes back as text,
 * success as no value.
 */
#include "app/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace crear {

// Written by hand and not derived from the options registered below: a row of the settings table
// that becomes an option, or a changed limit, does not show here until this text is edited too. A
// hex escape in a literal runs on over every hex digit that follows, so the one before "sic" ends
// only because s is not one.
const char kUsage[] =
    "Usage: crear-sitemap-cli --server URL --dir FOLDER [options]\n"
    "Writes the sitemap of the site in FOLDER, served at URL.\n"
    "\n"
    "  --server URL          the web server's base URL (\"Servidor Web\"): http or https\n"
    "  --dir FOLDER          the site's local folder (\"Directori F\xC3\xADsic\")\n"
    "  -o, --output FILE     write to FILE, replacing it only once the whole sitemap is\n"
    "                        written (default, or FILE '-': standard output)\n"
    "  --on-error abort|ignore|skip\n"
    "                        on a failure, stop (the default); or skip the failed step and\n"
    "                        go on, as Ignore does in the window; or leave out the item or\n"
    "                        folder that failed and go on with the next; each failure is\n"
    "                        reported\n"
    "  --follow-links        walk links to folders inside the site (each folder once)\n"
    "  --config FILE         read the site's settings from FILE (default: the folder's\n"
    "                        crear-sitemap.toml, when there is one)\n"
    "  --protocol 0.84|0.9   the sitemap protocol, as its namespace names it\n"
    "  --priority VALUE|none the priority of every entry (0.0 to 1.0), or none at all\n"
    "  --lastmod mtime|git|none|page|content\n"
    "                        each entry's date: the file's time, the last commit that\n"
    "                        changed its content, none, the date the page's head\n"
    "                        gives (else lastmod_fallback's), or when what a reader\n"
    "                        reads on it last changed, kept from run to run in the\n"
    "                        dates file (FILE.dates beside -o FILE, or --dates)\n"
    "  --dates FILE          with --lastmod content, keep the dates in FILE: for\n"
    "                        instance in a folder that CI keeps between runs\n"
    "  --robots              leave out what the site's robots.txt disallows for every\n"
    "                        crawler (user-agent *) and pages whose robots meta tag says\n"
    "                        noindex or none\n"
    "  --canonical           leave out pages whose canonical link names another URL\n"
    "  --redirects built-in|any\n"
    "                        which pages count as redirections: the small upper-case\n"
    "                        stubs (the default), or any page whose refresh meta tag\n"
    "                        sends the reader to another URL\n"
    "  --urls files|folders|clean\n"
    "                        the URLs' shape: the files' own (the default); an index page\n"
    "                        as its folder's URL; and that with about.html as /about\n"
    "  --index-urls          give a folder's index page (index.html) its folder's URL\n"
    "  --no-cache            with --lastmod git, neither read nor keep the dates learnt in\n"
    "                        the user's cache folder (~/.cache/crear-sitemap)\n"
    "  --alternates          tie each page to its language versions: the hreflang\n"
    "                        alternate links of its head, as xhtml:link (needs 0.9)\n"
    "  --images              list the images each page shows (img, srcset, picture,\n"
    "                        og:image), as image:image (needs 0.9)\n"
    "  --videos              list the videos each page plays (video with a poster),\n"
    "                        as video:video (needs 0.9)\n"
    "  --news                give pages published in the last two days\n"
    "                        (article:published_time) news:news (needs 0.9 and the\n"
    "                        setting news_publication)\n"
    "  --no-follow-links, --no-robots, --no-canonical, --no-index-urls,\n"
    "  --no-alternates, --no-images, --no-videos, --no-news\n"
    "                        turn off what the settings file turns on\n"
    "  --indexnow URL        with -o, push the URLs added, changed and removed to this\n"
    "                        IndexNow endpoint once the set is written (needs the\n"
    "                        setting indexnow_key); what it does not take is kept\n"
    "                        beside FILE, as FILE.indexnow, for the next run\n"
    "  --no-indexnow         push nothing this run; keep what changed for a later one\n"
    "  --push                with -o, push what the list beside FILE keeps, without a\n"
    "                        walk: once the site is published\n"
    "  --earlier URL         where no earlier set stands beside -o, read the published\n"
    "                        one and its dates from URL ('site': where the site serves\n"
    "                        -o; 'none': read none; with indexnow the default is site)\n"
    "  --explain             say on standard error why each item was left out, and each\n"
    "                        problem of the pages' alternates and images; and count the\n"
    "                        refusals by rule in the summary\n"
    "  --no-split            keep one file past the protocol's limits (50,000 entries,\n"
    "                        52,428,800 bytes), with a warning; by default such a sitemap\n"
    "                        is split into children beside FILE, which becomes their\n"
    "                        index (-o sitemap.xml: sitemap-1.xml, sitemap-2.xml, ...).\n"
    "                        A FILE ending in .gz is written gzip-compressed\n"
    "  --output-url URL      the public URL of FILE, where it lies outside the site folder\n"
    "  --html FILE           write the sitemap as a page for people too: the entries by\n"
    "                        folder, each page a link with its title and date\n"
    "  --changes FILE        with -o, write the URLs added (+), removed (-) and changed (~,\n"
    "                        another date) since the sitemap -o held before, one a line,\n"
    "                        to FILE ('-': standard output)\n"
    "  --check FILE...       check each sitemap or index FILE (plain or gzip, - for\n"
    "                        standard input) instead of writing one: problems on standard\n"
    "                        error, a verdict a file on standard output; exit 0 when all\n"
    "                        are valid, 1 when one is not, 2 when one cannot be read\n"
    "  --init                write a crear-sitemap.toml into FOLDER that names every\n"
    "                        setting with its default, and a fresh IndexNow key, to\n"
    "                        edit (never over one)\n"
    "  --jobs N              list folders and read pages on N threads ahead of the walk\n"
    "                        (default: one for each core, at most 16); 1 reads each\n"
    "                        when it is needed. The sitemap is the same either way\n"
    "  -q, --quiet           report nothing but errors\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 stopped by a failure (or a push the endpoint refused),\n"
    "2 bad usage or an empty field, 3 written with failures ignored or skipped (or\n"
    "an earlier set or dates file not read whole, or a published set not fetched).\n";

namespace {

// A thread count, as --jobs takes it.
std::optional<unsigned> ParseJobs(const std::string& text) {
  // At most three digits reach std::stoul, so it can neither throw nor overflow. Its leniency is
  // shut out as well: it would skip leading spaces, take a sign and stop quietly at trailing
  // letters.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned jobs = static_cast<unsigned>(std::stoul(text));
  // The length test alone lets 0 and 257 to 999 through; this refuses them. Leading zeros do no
  // harm: "016" gives 16.
  if (jobs < 1 || jobs > 256) return std::nullopt;
  return jobs;
}

// A validator that turns a text into one of the values of `parse`, or says what it takes.
template <typename Parse>
CLI::Validator Takes(std::string what, Parse parse) {
  // The validator outlives this call inside the option it is attached to, so it holds its own
  // copies of the wording and of the parser.
  return CLI::Validator(
      [what, parse](std::string& value) {
        // CLI11 reads an empty result as acceptance and any other text as the error. The outcome
        // of `parse` is only tested for truth, so a plain bool will do; the value itself is
        // dropped and parsed again after the parse. For --jobs 0 the text is: takes a number from
        // 1 to 256, not '0'.
        return parse(value)
                   ? std::string()
                   : std::string("takes ").append(what).append(", not '").append(value).append("'");
      },
      "");
}

// Parses the options with CLI11; returns an error text for bad usage. The help text is our
// own (kUsage), so CLI11 only parses.
}  // namespace

// No option is marked as required, so a missing --server or --dir is not an error here;
// server_given and dir_given tell the caller. Help and version are only recorded. On an error
// `options` may already be partly filled, so it is to be used only when no text is returned.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, CliOptions& options) {
  PlanOverrides& over = options.overrides;
  CLI::App app;
  // Called with no name, this removes CLI11's built-in help flag, which would otherwise hold -h
  // and --help and end the parse with an exception instead of setting options.help.
  app.set_help_flag();
  // As before CLI11: the last of a repeated option counts.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // An argument that begins with a slash, as an absolute path does, must stay a value and not be
  // taken for an option.
  app.allow_windows_style_options(false);
  // These receive raw text; their typed forms are set after the parse, and only where the option
  // was given.
  std::string output, on_error, jobs;
  app.add_flag("-h,--help", options.help);
  app.add_flag("--version", options.version);
  app.add_flag("-q,--quiet", options.quiet);
  app.add_flag("--explain", options.explain);
  bool no_split = false;
  app.add_flag("--no-split", no_split);
  bool no_cache = false;
  app.add_flag("--no-cache", no_cache);
  // The settings keys that are options too, each checked by its row: a flag with its
  // "--no-" twin to turn off what the file turns on, any other key taking its value.
  struct KeyOption {
    const SettingRow* row = nullptr;
    bool flag = false;
    std::string text = {};
    CLI::Option* option = nullptr;
  };
  // CLI11 keeps references to the flag and text inside these elements until the parse is over. The
  // vector is therefore filled completely first and bound in a second loop: a push_back after
  // binding could move the elements and leave the references dangling.
  std::vector<KeyOption> key_options;
  for (const SettingRow& row : SettingRows()) {
    if (row.option) key_options.push_back({.row = &row});
  }
  for (KeyOption& k : key_options) {
    std::string name = "--" + std::string(k.row->key);
    std::replace(name.begin(), name.end(), '_', '-');
    if (k.row->type == SettingType::kFlag) {
      // A flag key index_urls would be registered as "--index-urls,!--no-index-urls": substr(2)
      // drops the dashes, and the exclamation mark makes the second spelling store false. Both
      // spellings are one option, so the last one given wins, and the twin alone also counts as
      // given.
      k.option = app.add_flag(name + ",!--no-" + name.substr(2), k.flag);
      continue;
    }
    // The validator below runs during the parse, long after this iteration, and holds the row by
    // reference. It must refer to the row in the settings table, not to anything local to the
    // loop.
    const SettingRow& row = *k.row;
    k.option = app.add_option(name, k.text)
                   ->check(Takes(SettingValues(row, false), [&row](const std::string& v) {
                     return ParseSettingText(row, v).has_value();
                   }));
  }
  app.add_option("--output-url", over.outputs.public_url);
  app.add_option("--html", over.outputs.html)->check(Takes("a file name", [](const std::string& v) {
    return !v.empty();
  }));
  app.add_option("--changes", over.outputs.changes)
      ->check(Takes("a file name or -", [](const std::string& v) { return !v.empty(); }));
  app.add_option("--dates", over.outputs.dates)
      ->check(Takes("a file name", [](const std::string& v) { return !v.empty(); }));
  // Overrides the take-last default: one --check takes several files, and a repeated --check adds
  // to the list instead of replacing it.
  app.add_option("--check", options.check)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--init", options.init);
  app.add_flag("--no-indexnow", options.no_indexnow);
  app.add_flag("--push", options.push);
  CLI::Option* server_option = app.add_option("--server", options.server);
  CLI::Option* dir_option = app.add_option("--dir", options.dir);
  CLI::Option* output_option =
      app.add_option("-o,--output", output)->check(Takes("a file name", [](const std::string& v) {
        return !v.empty();
      }));
  CLI::Option* on_error_option =
      app.add_option("--on-error", on_error)
          ->check(Takes("abort, ignore or skip", [](const std::string& v) {
            return v == "abort" || v == "ignore" || v == "skip";
          }));
  app.add_option("--config", over.config);
  CLI::Option* jobs_option = app.add_option("--jobs", jobs)
                                 ->check(Takes("a number from 1 to 256", [](const std::string& v) {
                                   return ParseJobs(v).has_value();
                                 }));
  // CLI11 reads "--server=" as "--server" waiting for a value; it is an empty one.
  std::vector<std::string> reversed;
  // CLI11's vector overload consumes its arguments from the back, so they are copied last to
  // first.
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
    if (arg->starts_with("--") && arg->ends_with('=') && arg->find('=') == arg->size() - 1) {
      reversed.push_back("");
      reversed.push_back(arg->substr(0, arg->size() - 1));
    } else {
      reversed.push_back(*arg);
    }
  }
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // Unknown options, missing values and texts refused by a validator all arrive here as
    // exceptions; none leaves this function.
    return std::string(error.what());
  }
  for (const KeyOption& k : key_options) {
    // An option tests true only if it was given, so a setting the command line does not name adds
    // no override. This keeps an explicit --no- twin, which overrides with false, apart from a
    // flag that was left out.
    if (!*k.option) continue;
    over.settings.push_back({k.row, k.row->type == SettingType::kFlag
                                        ? SettingValue(k.flag)
                                        : *ParseSettingText(*k.row, k.text)});
  }
  // Given twice, the site is not known: one of the two is a mistake, not the last one right.
  for (const CLI::Option* site : {server_option, dir_option}) {
    // The take-last policy has kept only the final value, but the count still includes every one
    // given, so a repeat shows here.
    if (site->count() > 1) {
      return site->get_name() + ": given " + std::to_string(site->count()) + " times; give it once";
    }
  }
  // Tells an absent option from one given with an empty value: "--server=" leaves the text empty
  // but sets this to true.
  options.server_given = server_option->count() > 0;
  options.dir_given = dir_option->count() > 0;
  over.outputs.split = !no_split;
  // Set only to turn the cache off; without the flag the override keeps the value it came with,
  // unlike split, which is assigned on every run.
  if (no_cache) over.history_cache = false;
  // Standard output is stored as no file name. The text cannot be empty here, since the validator
  // refuses that.
  if (*output_option) over.outputs.file = output == "-" ? std::nullopt : std::optional(output);
  // The validator has let only three words through, so whatever is neither ignore nor skip is
  // abort. Without the option, on_error stays as the caller passed it.
  if (*on_error_option) {
    options.on_error = on_error == "ignore" ? OnError::kIgnore
                       : on_error == "skip" ? OnError::kSkip
                                            : OnError::kAbort;
  }
  // Has to follow the assignment of on_error, which it reads. Ignore and abort both become
  // kPrompt, so code that must tell those two apart has to look at options.on_error.
  over.failure_policy =
      options.on_error == OnError::kSkip ? FailurePolicy::kSkipItems : FailurePolicy::kPrompt;
  if (*jobs_option) over.jobs = *ParseJobs(jobs);
  return std::nullopt;
}

}  // namespace crear

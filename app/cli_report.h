// What crear-sitemap-cli tells its user on standard error: the report's lines, the
// operator that answers the run's boxes and prompts as --on-error says, and the summary.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/cli_options.h"
#include "app/progress_line.h"
#include "engine/protocol/protocol.h"
#include "engine/run/operator.h"
#include "engine/run/sitemap_engine.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {

inline constexpr char kPrefix[] = "crear-sitemap-cli: ";

// Standard error: every line starts with the program's name and shows no raw control
// character, whatever a path holds.
class Report final {
 public:
  explicit Report(std::ostream& err) : err_(err) {}
  void Line(std::string_view text) { err_ << kPrefix << EscapeForTerminal(text) << '\n'; }
  std::ostream& stream() { return err_; }

 private:
  std::ostream& err_;
};

// The fields are the options' values. Boxes are written to standard error; the failure
// prompt answers as --on-error says, since there is nobody to ask. The run reports what it
// skips and its long URLs here too.
class CommandLineOperator final : public Operator, public RunObserver {
 public:
  // `held_back` is told what the run could not judge (OnHeldBack).
  CommandLineOperator(const CliOptions& options, Report& report, ProgressLine* progress,
                      std::function<void(const std::string&, bool)> held_back = {})
      : options_(options), report_(report), progress_(progress), held_back_(std::move(held_back)) {}

  std::string ServerText() override { return options_.server; }
  std::string DirectoryText() override { return options_.dir; }
  // The text placed in the pane is the run state's sitemap text, so it need not be copied:
  // the caller writes that, once the run has placed it.
  void SetEditorText(const std::string&) override {}

  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    if (buttons == MessageButtons::kAbortRetryIgnore) {
      Say(text);
      // Skipping is for the walk's items; a failure outside them stops the run.
      return options_.on_error == OnError::kIgnore ? MessageAnswer::kIgnore : MessageAnswer::kAbort;
    }
    // Only warnings matter here; "Sitemap Fet!" would just clutter a script's log.
    if (icon == MessageIcon::kExclamation) Say(text);
    return MessageAnswer::kOk;
  }
  void ResetMousePointer() override {}

  void OnProgress(const RunStats& stats) override {
    if (progress_ != nullptr) progress_->Update(stats);
  }
  void OnSkipped(const ErrorInfo& info) override { Say("skipped: " + info.Description); }
  void OnRefused(const std::string& web_path, Refusal rule) override {
    if (!options_.explain) return;
    // The path relative to the site's folder, as the operator knows it.
    std::string line = "left out ";
    line.append(web_path, web_path.starts_with('/') ? 1 : 0);
    line.append(": ").append(RefusalName(rule));
    Say(line);
  }
  void OnWarning(const std::string& text) override {
    if (!options_.quiet) Say("warning: " + text);
  }
  void OnExplained(const std::string& text) override {
    if (options_.explain) Say(text);
  }
  void OnHeldBack(const std::string& url, bool below) override {
    if (held_back_) held_back_(url, below);
  }

  void OnLinkProblem(const LinkProblem& problem) override {
    if (options_.explain) Say(problem.text);
  }
  void OnPageDated(const std::string& web_path, std::optional<PageDateSource> source) override {
    if (!options_.explain) return;
    const std::string_view path = std::string_view(web_path).substr(web_path.starts_with('/'));
    if (source) {
      Say("dated " + std::string(path) + " by its " + std::string(PageDateSourceName(*source)));
    } else {
      Say("dated " + std::string(path) + " by the fallback: its head gives no date");
    }
  }
  void OnContentDated(const std::string& web_path, ContentChange change) override {
    if (!options_.explain) return;
    const std::string path(std::string_view(web_path).substr(web_path.starts_with('/')));
    switch (change) {
      case ContentChange::kChanged:
        return Say("content of " + path + " changed: dated anew");
      case ContentChange::kUnchanged:
        return Say("content of " + path + " unchanged: its date kept");
      case ContentChange::kRulesChanged:
        return Say("content of " + path + " digested by new rules: its date kept");
      case ContentChange::kNew:
      case ContentChange::kFirst:
        return Say("content of " + path + " seen for the first time");
      case ContentChange::kNone:
        return;
    }
  }
  void OnPageCut(const std::string& path, const PageBound& bound) override {
    if (options_.explain) {
      Say("page read only up to byte " + std::to_string(bound.length) + ", past " + bound.why +
          ": " + path);
    }
  }
  void OnFutureDate(const std::string& path) override {
    if (!options_.quiet) Say("warning: dated in the future, so written without lastmod: " + path);
  }
  void OnLongUrl(const std::string& path, std::size_t length) override {
    if (!options_.quiet) {
      Say("warning: left out, as its URL has " + std::to_string(length) +
          " characters (the protocol allows " + std::to_string(kMaxUrlLength) + "): " + path);
    }
  }

 private:
  void Say(const std::string& text) {
    if (progress_ != nullptr) progress_->Clear();
    report_.Line(text);
  }

  const CliOptions& options_;
  Report& report_;
  ProgressLine* progress_;
  std::function<void(const std::string&, bool)> held_back_;
};

// The warnings past the protocol's limits of one file, then the summary line.
// `held_back`: the earlier set's URLs that the changes neither added nor removed, since the
// run could not judge them.
void ReportLimitsAndSummary(const RunStats& stats, std::size_t bytes, std::size_t files,
                            std::uint64_t held_back, double seconds, bool by_rule, Report& report);

}  // namespace crear

// Failures travel as one type: a step that cannot do its work throws Failure, and the
// nearest guarded operation catches it and asks the operator what to do.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace crear {

// What the failure prompt shows of a failure.
struct ErrorInfo {
  std::int32_t Number = 0;
  std::string Source;
  std::string Description;
};

// Failure numbers of our own; the system's failures carry their errno instead. They keep the
// numbers that the classic Basic runtimes give to the same failures, which operators of
// such tools know from their prompts.
// A step needs something that an earlier, ignored step did not produce ("object not set").
inline constexpr std::int32_t kErrNothingToWorkOn = 91;
// Something other than a Failure went wrong inside a step.
inline constexpr std::int32_t kErrUnexpected = -1;

class Failure final : public std::runtime_error {
 public:
  explicit Failure(ErrorInfo info) : std::runtime_error(info.Description), info_(std::move(info)) {}
  Failure(std::int32_t number, std::string source, std::string description)
      : Failure(ErrorInfo{number, std::move(source), std::move(description)}) {}

  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
};

// What a step needs that an earlier, ignored step did not produce fails in turn: `object`,
// or Failure(kErrNothingToWorkOn, `source`, `description`) when there is none.
template <typename T>
T& Need(const std::unique_ptr<T>& object, const char* source, const char* description) {
  if (!object) throw Failure(kErrNothingToWorkOn, source, description);
  return *object;
}

// Throws the failure of a system call on `path`: the errno as Number, and the system's
// reason and the path as Description ("No such file or directory: /srv/site").
[[noreturn]] inline void ThrowSystemError(int error, const std::string& path,
                                          std::string source = "FileSystem") {
  throw Failure(error, std::move(source), std::string(std::strerror(error)) + ": " + path);
}

}  // namespace crear

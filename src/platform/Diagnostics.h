#pragma once
// The process's diagnostics sink. Every layer writes its failures and traces here; whoever wants
// to see them (the trace panel, a test) subscribes. Failures also go to standard error, so a
// page that could not be shown always leaves one line behind.
#include <functional>
#include <string>

namespace paxu {

class Diagnostics {
 public:
  Diagnostics() = delete;

  enum class Kind { Failure, Trace, Clear };
  using Listener = std::function<void(Kind, const std::string&)>;
  using SubscriptionId = unsigned;

  // Something went wrong that the reader's action did not cause to happen: a page not decoded,
  // a store not written, an ignored error the reader should not see.
  static void failure(const std::string& message);
  // Inside a catch block: a failure line for the exception being handled, "what: reason", with
  // "unknown error" as the reason of anything that is not a std::exception.
  static void caught(const std::string& what);
  // A trace line (timings, states); kept only by subscribers.
  static void trace(const std::string& line);
  // The start of a new round of traces: subscribers may drop what they hold.
  static void clear();

  static SubscriptionId subscribe(Listener listener);
  static void unsubscribe(SubscriptionId id);
  // Failures are printed to standard error unless this is switched off (tests that expect them).
  static void setEchoFailures(bool on);
  // Whether anyone listens: traces that cost something to format can be skipped.
  static bool listening();
};

}  // namespace paxu

// The collector endpoint: POST /c/ with one telemetry record as the body. The
// record is checked (length, version bytes, CRC-32, every block read to its
// end by the table layouts), kept in the store whatever the verdict, and
// answered in the framed format with result 1 when it passed and 0 when not.
//
// Tests choose broken answers: a server-wide default (--collector-answer) and,
// per request, the query parameter "answer" or the path prefix
// "/answer/<mode>" (so that an installer whose collector base ends in
// "/answer/<mode>" gets them). Modes: ok (the verdict), bad-frame (a frame
// whose length field is one off), result0 (a sound frame with result 0),
// empty (an empty body), stall-<ms> (the record is kept at once, the verdict
// answered after a pause of up to 60000 ms), stall-<ms>-<table> (the same
// for records of that report table only, "process_info" for example).
//
// The store is the SQLite file named by --collector-store (read it with
// zentrel-telemetry); without one the records are kept in memory only.
// Records above 8 KiB are refused by the HTTP library (413) before they reach
// the collector, since they come form-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record_store.h"
#include "routes.h"

namespace services {

enum class AnswerMode { Verdict, BadFrame, ResultZero, Empty };

std::optional<AnswerMode> ParseAnswerMode(std::string_view name);

class Collector {
 public:
  // Opens or creates the store ("" or ":memory:" keeps records in memory).
  // False with `error` set when it cannot.
  bool Open(const std::string& storePath, std::string* error);
  void SetDefaultMode(AnswerMode mode) { defaultMode_ = mode; }

  // Checks and keeps one record; the body to answer with. `table` (optional)
  // receives the name of the report's table (its second block).
  std::string Receive(std::string_view record, std::optional<AnswerMode> mode,
                      std::string* table = nullptr);

 private:
  telemetry::RecordStore store_;
  AnswerMode defaultMode_ = AnswerMode::Verdict;
};

// The collector every listener of the process shares; set up once from the
// command line before the listeners register their routes.
bool ConfigureCollector(const std::string& storePath, const std::string& defaultMode,
                        std::string* error);

}  // namespace services

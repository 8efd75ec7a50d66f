// zentrel-config explain: what a channel configuration does on one machine.
//
// For the tryno node of a configuration it walks the packages as the
// installer's matching step does and tells, package by package, whether the
// package is offered and why: its A/B admission, its condition with the
// first failed item, that item's pattern and each leaf's finding, and the
// path it is downloaded to (expanded, or moved to another drive). Then the
// follow-up programs. It answers the operator's question "why was this
// package not offered on that machine?" on a simulated machine, which it
// copies first so that nothing on it changes, and it sends nothing anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace configtool {

struct ExplainOptions {
  std::string configPath;   // channel XML, or a signed document
  std::string keyPath;      // public or private PEM for a signed document; empty: built-in key
  std::string machinePath;  // a simulated machine's folder
  std::optional<int32_t> companyId;  // default: the configuration's company
  std::optional<int32_t> trynoId;    // default: the configuration's only tryno
  int32_t scene = 0;
  int source = 0;                   // the channel's source (parse-time parameter rules)
  std::optional<int> abValue;       // 1 to 100; default: every value considered
  std::optional<std::string> city;  // the machine's city id; default: none known
};

// Writes the explanation to `out` and problems to `err`. 0 when the
// explanation could be made, 1 for a configuration the installer would
// refuse (bad signature, invalid XML, no such company or tryno), 2 for
// usage, file or machine errors.
int Explain(const ExplainOptions& options, std::ostream& out, std::ostream& err);

}  // namespace configtool

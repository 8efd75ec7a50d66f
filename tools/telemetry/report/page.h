// The report as one self-contained HTML page: inline styles, charts as
// inline SVG, no script, no fonts or images from anywhere. It is drawn from
// the same JSON document that --json writes, so the two always agree.
//
// Every funnel count sits in a cell marked data-cell="<channel> <day> <step>"
// (channel "233/716" or "unknown", day "2024-05-01" or "total", step id), so
// that scripts and tests can read the numbers off the page.
#pragma once

#include <json/json.h>

#include <string>

#include "figures.h"

namespace report {

class Page : public FigureSink {
 public:
  void Head(const Json::Value& head) override;
  void Channel(const Json::Value& channel) override;
  void Tail(const Json::Value& total) override;
  // The whole page, once Tail has come.
  std::string Text() const;

 private:
  Json::Value steps_;
  std::string head_, overviewRows_, sections_, tail_, input_;
};

}  // namespace report

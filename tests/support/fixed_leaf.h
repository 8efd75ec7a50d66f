// A condition leaf whose answer the rules' text fixes: `holds='1'` on the
// leaf element. Optionally counts its checks by leaf id.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <memory>

#include "engine/condition_rules.h"

namespace testsupport {

class FixedLeaf : public engine::ICheckLeaf {
 public:
  FixedLeaf(engine::CheckLeafKind kind, int32_t id, bool holds,
            std::map<int32_t, int>* checks = nullptr)
      : ICheckLeaf(kind, id), holds_(holds), checks_(checks) {}
  bool Check() override {
    if (checks_) ++(*checks_)[id()];
    return holds_;
  }

 private:
  bool holds_;
  std::map<int32_t, int>* checks_;
};

// Makes a FixedLeaf of every leaf element (counting into `checks` when given).
inline engine::CheckLeafFactory FixedLeaves(std::map<int32_t, int>* checks = nullptr) {
  return [checks](engine::CheckLeafKind kind, int32_t id, const tinyxml2::XMLElement& leaf) {
    return std::make_unique<FixedLeaf>(kind, id, leaf.BoolAttribute("holds"), checks);
  };
}

}  // namespace testsupport

// The user-interface resources under res/: layouts, skin, style and string
// lists, pictures and icons, and the sample channel's copies of the lists.
// Read with tinyxml2 alone, so a broken resource shows here before any window
// loads it.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every resource path is built from the res folder under ZENTREL_SOURCE_DIR, so the tests read the
// files in the source tree; kChannel is the sample channel's install_res folder beneath it.
const fs::path kRes = fs::path(ZENTREL_SOURCE_DIR) / "res";
const fs::path kChannel = kRes / "channels/sample/install_res";

// Reads the whole file in binary mode, so PNG and ICO header bytes arrive unchanged. A file that
// cannot be opened yields an empty string, which callers then report as a parse failure or as a
// non-PNG.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns one parsed XML document. A parse failure is a non-fatal expectation naming the path, so
// Root() can be null afterwards and callers check it before walking.
struct Doc {
  tinyxml2::XMLDocument xml;
  explicit Doc(const fs::path& p) {
    std::string text = ReadAll(p);
    EXPECT_EQ(xml.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS) << p;
  }
  const tinyxml2::XMLElement* Root() const { return xml.RootElement(); }
};

// Paths of the nine layouts 11001 through 11009, in id order; a missing file shows up later as a
// parse failure in Doc.
std::vector<fs::path> Layouts() {
  std::vector<fs::path> v;
  for (int id = 11001; id <= 11009; ++id)
    v.push_back(kRes / "layouts" / (std::to_string(id) + ".xml"));
  return v;
}

// Width and height from a PNG's IHDR chunk; {0, 0} when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& p) {
  // A PNG starts with an 8-byte signature, then the first chunk's 4-byte length and its 4-byte
  // type, which must be IHDR. Width and height follow at bytes 16 and 20, so fewer than 24 bytes
  // cannot hold them.
  std::string b = ReadAll(p);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // Reads a big-endian 32-bit value. Each char is cast to uint8_t first so bytes above 0x7F do not
  // sign-extend into the high bits; for example, bytes 00 00 01 CA give 458.
  auto be = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
  };
  return {be(16), be(20)};
}

// src names the image file <src>.png. subwidth is the width of one frame, and stays 0 when the
// attribute is absent, which means the image is not split.
struct SkinEntry {
  int src = 0;
  int subwidth = 0;
};

// name → entry; the first definition of a name stands, as in the pool.
std::map<std::string, SkinEntry> LoadSkins(const fs::path& p) {
  // A failed parse returns an empty map; Doc has already reported it. On a repeated name, emplace
  // keeps the earlier entry, so the map still follows the first-definition rule while the
  // expectation flags the repeat.
  std::map<std::string, SkinEntry> skins;
  Doc doc(p);
  if (!doc.Root()) return skins;
  EXPECT_STREQ(doc.Root()->Name(), "skins") << p;
  for (auto* e = doc.Root()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    EXPECT_STREQ(e->Name(), "png") << p;
    const char* name = e->Attribute("name");
    EXPECT_NE(name, nullptr) << p;
    if (!name) continue;
    EXPECT_EQ(skins.count(name), 0u) << "skin listed twice: " << name;
    skins.emplace(name, SkinEntry{e->IntAttribute("src"), e->IntAttribute("subwidth")});
  }
  return skins;
}

// Maps each class name to its first <class> element; emplace ignores later definitions, and
// classes without a name are skipped. It dereferences Root(), so the document must have parsed.
std::map<std::string, const tinyxml2::XMLElement*> FirstClasses(const Doc& doc) {
  std::map<std::string, const tinyxml2::XMLElement*> classes;
  for (auto* e = doc.Root()->FirstChildElement("class"); e; e = e->NextSiblingElement("class"))
    if (const char* n = e->Attribute("name")) classes.emplace(n, e);
  return classes;
}

// The attributes a strict loader accepts, by tag.
const std::set<std::string> kCommon = {"id",
                                       "class",
                                       "pos",
                                       "show",
                                       "width",
                                       "height",
                                       "float",
                                       "crbg",
                                       "crtext",
                                       "font",
                                       "alphatxt",
                                       "href",
                                       "tip",
                                       "valign",
                                       "align",
                                       "transparent",
                                       "headacceptlbtndownmsg",
                                       "userdata",
                                       "notify",
                                       "forceupdatestyle",
                                       "autofixtextrect",
                                       "border",
                                       "correctdrawbg"};
// Only these tags may hold child elements. Apart from the sections, they are also the only ones
// that accept onlydrawchild.
const std::set<std::string> kContainers = {"dlg",    "dlgbtn", "dlgbtnEx2",
                                           "header", "body",   "footer"};
// Attributes each tag accepts beyond kCommon. A tag missing from this map fails Walk fatally for
// that element.
const std::map<std::string, std::set<std::string>> kOwn = {
    {"dlg", {}},
    {"dlgbtn", {}},
    {"dlgbtnEx2", {}},
    {"text", {}},
    {"link", {}},
    {"button", {}},
    {"realwnd", {}},
    {"img",
     {"skin", "sub", "ico", "ico_top", "caption", "caption_top", "group", "mask", "cliptype",
      "clipparam", "alpha"}},
    {"imgbtn",
     {"skin", "sub", "ico", "ico_top", "caption", "caption_top", "group", "mask", "cliptype",
      "clipparam", "alpha"}},
    {"progress",
     {"bgskin", "posskin", "skinposx", "min", "max", "value", "showpercent", "progressbar"}},
    {"storageimage", {"filepath", "subwidth", "sub"}},
    {"richtext2", {"checkdcwinorg", "checkdcvieworg", "broadcaststate"}},
    {"check",
     {"skin", "check", "skin_check", "checkbox_size", "checkbox_sizeH", "text_spacing",
      "unique_id"}},
};
// The only attributes accepted on the <layer> root element.
const std::set<std::string> kRoot = {"title",      "width",  "height",   "dpiaware", "min_width",
                                     "min_height", "frame",  "appwin",   "layered",  "child",
                                     "holdsize",   "resize", "noborder", "nomove",   "anim"};

// A pos holds 2 or 4 comma-separated items. Each item is, in this order, an optional '|', '-', 'w'
// and 'h', then digits, with spaces allowed around it. For example, "10,20,-w5,h30" passes,
// "10,20,30" fails on its count, and "10,,20,30" fails because the empty item has no digit.
bool ValidPos(const std::string& pos) {
  static const std::regex item(R"(\s*\|?-?w?h?\d+\s*)");
  std::vector<std::string> items;
  std::stringstream s(pos);
  for (std::string part; std::getline(s, part, ',');) items.push_back(part);
  if (items.size() != 2 && items.size() != 4) return false;
  for (const std::string& i : items)
    if (!std::regex_match(i, item)) return false;
  return true;
}

// element points into the Doc held by the same Layout and is only valid while that Layout's doc
// lives.
struct LayoutControl {
  std::string tag;
  const tinyxml2::XMLElement* element;
};

// Checks one element below a section (recursively) and collects ids, skins
// and classes.
void Walk(const fs::path& file, const tinyxml2::XMLElement* e, std::map<int, LayoutControl>& ids,
          std::set<std::string>& skins, std::set<std::string>& classes) {
  // ASSERT_NE returns from Walk alone, not from the test. An unknown tag is reported once, and its
  // attributes and children are then left unchecked.
  const std::string tag = e->Name();
  auto own = kOwn.find(tag);
  ASSERT_NE(own, kOwn.end()) << file << ": tag " << tag;
  for (auto* a = e->FirstAttribute(); a; a = a->Next()) {
    std::string name = a->Name();
    // An attribute is known if it is common, belongs to this tag, or is onlydrawchild on a
    // container.
    bool known = kCommon.count(name) || own->second.count(name) ||
                 (kContainers.count(tag) && name == "onlydrawchild");
    EXPECT_TRUE(known) << file << ": <" << tag << "> attribute " << name;
    if (name == "pos") {
      EXPECT_TRUE(ValidPos(a->Value())) << file << ": pos " << a->Value();
    }
    // Skin names from skin, bgskin and posskin, and class names, are gathered here; the caller
    // checks them against the skin and style lists.
    if (name == "skin" || name == "bgskin" || name == "posskin") skins.insert(a->Value());
    if (name == "class") classes.insert(a->Value());
  }
  // IntAttribute returns 0 when id is absent or not a number, so such controls are not recorded.
  // On a repeated id the expectation fails and the later element replaces the earlier one in ids.
  if (int id = e->IntAttribute("id")) {
    EXPECT_EQ(ids.count(id), 0u) << file << ": id " << id << " used twice";
    ids[id] = {tag, e};
  }
  // Only containers are descended into. richtext2 may hold child elements, which are not checked;
  // every other tag must be a leaf.
  if (kContainers.count(tag)) {
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
      Walk(file, c, ids, skins, classes);
  } else if (tag != "richtext2") {
    EXPECT_EQ(e->FirstChildElement(), nullptr) << file << ": <" << tag << "> holds elements";
  }
}

// XMLDocument cannot be copied, so the shared_ptr lets a Layout be returned and copied while the
// element pointers in ids stay valid.
struct Layout {
  std::shared_ptr<Doc> doc;  // owns the elements below
  std::map<int, LayoutControl> ids;
  std::set<std::string> skins, classes;
};

// Checks one layout file. The root must be <layer> with kRoot attributes and a positive width and
// height, and its frame value counts as a skin name. Children must be header, body or footer
// sections; anything else is reported and skipped. Ids are gathered only from elements below the
// sections, not from the sections themselves.
Layout CheckLayout(const fs::path& file) {
  Layout out;
  out.doc = std::make_shared<Doc>(file);
  const tinyxml2::XMLElement* root = out.doc->Root();
  EXPECT_NE(root, nullptr) << file;
  if (!root) return out;
  EXPECT_STREQ(root->Name(), "layer") << file;
  for (auto* a = root->FirstAttribute(); a; a = a->Next()) {
    EXPECT_TRUE(kRoot.count(a->Name())) << file << ": root attribute " << a->Name();
    if (std::string(a->Name()) == "frame") out.skins.insert(a->Value());
  }
  EXPECT_GT(root->IntAttribute("width"), 0) << file;
  EXPECT_GT(root->IntAttribute("height"), 0) << file;
  int sections = 0;
  for (auto* s = root->FirstChildElement(); s; s = s->NextSiblingElement()) {
    const std::string name = s->Name();
    if (name != "header" && name != "body" && name != "footer") {
      ADD_FAILURE() << file << ": section " << name;
      continue;
    }
    ++sections;
    for (auto* a = s->FirstAttribute(); a; a = a->Next()) {
      std::string n = a->Name();
      EXPECT_TRUE(kCommon.count(n) || n == "onlydrawchild") << file << ": <" << name << "> " << n;
      if (n == "class") out.classes.insert(a->Value());
    }
    for (auto* c = s->FirstChildElement(); c; c = c->NextSiblingElement())
      Walk(file, c, out.ids, out.skins, out.classes);
  }
  // A layout with no recognised section fails here.
  EXPECT_GT(sections, 0) << file;
  return out;
}

// Every skin and class named anywhere in a layout must be defined in the skin list 10000 and the
// style list 10001. SCOPED_TRACE prefixes each failure with the layout's path.
TEST(UiResources, LayoutsUseKnownTagsAttributesSkinsAndClasses) {
  auto skins = LoadSkins(kRes / "ui/10000.xml");
  Doc styles(kRes / "ui/10001.xml");
  ASSERT_NE(styles.Root(), nullptr);
  auto classes = FirstClasses(styles);
  for (const fs::path& file : Layouts()) {
    SCOPED_TRACE(file.string());
    Layout l = CheckLayout(file);
    for (const std::string& s : l.skins) EXPECT_TRUE(skins.count(s)) << "skin " << s;
    for (const std::string& c : l.classes) EXPECT_TRUE(classes.count(c)) << "class " << c;
  }
}

// The controls the installer's windows address by id, with their tags.
TEST(UiResources, LayoutsHoldTheControlsTheWindowsAddress) {
  // One layout and the ids and tags the test expects to find in it.
  struct Want {
    int layout;
    std::vector<std::pair<int, const char*>> controls;
  };
  const std::vector<Want> wants = {
      {11001, {{3, "img"},         {601, "dlg"},    {602, "img"},          {603, "text"},
               {2, "imgbtn"},      {1, "imgbtn"},   {604, "storageimage"}, {605, "img"},
               {606, "text"},      {610, "img"},    {611, "img"},          {612, "storageimage"},
               {613, "img"},       {614, "text"},   {615, "richtext2"},    {700, "dlg"},
               {701, "text"},      {702, "text"},   {703, "link"},         {100, "dlg"},
               {101, "dlgbtnEx2"}, {160, "link"},   {102, "link"},         {107, "img"},
               {150, "link"},      {151, "text"},   {152, "text"},         {153, "text"},
               {154, "text"},      {155, "text"},   {104, "button"},       {106, "realwnd"},
               {509, "text"},      {200, "dlg"},    {201, "text"},         {202, "text"},
               {206, "progress"},  {400, "dlg"},    {401, "button"},       {507, "text"},
               {500, "dlg"},       {501, "dlgbtn"}, {508, "text"}}},
      {11002, {{106, "realwnd"}, {104, "button"}}},
      {11003,
       {{115, "dlg"},
        {1000, "imgbtn"},
        {900, "img"},
        {1002, "img"},
        {1003, "text"},
        {1004, "text"},
        {1012, "text"},
        {1008, "dlgbtn"},
        {1009, "text"},
        {1010, "dlgbtn"},
        {1011, "text"},
        {1006, "link"},
        {1007, "link"},
        {1005, "check"}}},
      {11004,
       {{99, "img"},
        {100, "imgbtn"},
        {102, "img"},
        {103, "text"},
        {104, "text"},
        {106, "link"},
        {107, "link"},
        {108, "button"},
        {110, "button"}}},
      {11005, {{2001, "storageimage"}, {2002, "imgbtn"}, {2003, "dlgbtn"}, {20030, "text"}}},
      {11006,
       {{104, "dlg"},
        {200, "dlg"},
        {120, "dlg"},
        {107, "img"},
        {100, "storageimage"},
        {1001, "imgbtn"},
        {101, "text"},
        {102, "imgbtn"},
        {103, "imgbtn"},
        {108, "dlg"},
        {109, "dlg"},
        {110, "dlgbtn"},
        {111, "img"},
        {112, "text"},
        {1002, "dlgbtn"},
        {1005, "link"},
        {1006, "dlgbtn"},
        {201, "link"}}},
      {11008,
       {{1001, "imgbtn"},
        {1002, "storageimage"},
        {1003, "img"},
        {1004, "text"},
        {1005, "text"},
        {1006, "text"},
        {1007, "text"},
        {1008, "button"}}},
      {11009, {{100, "imgbtn"}, {103, "text"}, {110, "dlgbtn"}, {112, "text"}}},
  };
  // Each layout is checked again here, so tag and attribute failures repeat in this test. A
  // missing id is reported, and the remaining ids are still compared.
  for (const Want& w : wants) {
    fs::path file = kRes / "layouts" / (std::to_string(w.layout) + ".xml");
    Layout l = CheckLayout(file);
    for (auto [id, tag] : w.controls) {
      auto it = l.ids.find(id);
      if (it == l.ids.end()) {
        ADD_FAILURE() << file << ": no control " << id;
        continue;
      }
      EXPECT_EQ(it->second.tag, tag) << file << ": control " << id;
    }
  }
  // The general message box has no control 1001: its second text is never shown.
  EXPECT_EQ(CheckLayout(kRes / "layouts/11003.xml").ids.count(1001), 0u);
  // The bar runs from 0 to 100.
  Layout main = CheckLayout(kRes / "layouts/11001.xml");
  // at() throws if control 206 is missing, which ends the test with an exception; the loop above
  // has already named the missing control.
  const tinyxml2::XMLElement* bar = main.ids.at(206).element;
  // A default of -1 means an absent min attribute fails instead of reading as 0. An absent max
  // reads as 0 and fails as well.
  EXPECT_EQ(bar->IntAttribute("min", -1), 0);
  EXPECT_EQ(bar->IntAttribute("max"), 100);
}

// Two lists are checked: the built-in list looks only in images, while the channel list looks in
// images first and then in the channel folder, and the first folder holding <src>.png wins.
TEST(UiResources, SkinImagesExistAndSplitIntoWholeFrames) {
  struct List {
    fs::path file;
    std::vector<fs::path> folders;  // where images are found, in order
  };
  for (const List& list : {List{kRes / "ui/10000.xml", {kRes / "images"}},
                           List{kChannel / "6001.xml", {kRes / "images", kChannel}}}) {
    SCOPED_TRACE(list.file.string());
    auto skins = LoadSkins(list.file);
    EXPECT_EQ(skins.count("dlg_shadow"), 0u) << "no shadow frame around the animated boxes";
    for (const auto& [name, skin] : skins) {
      fs::path image;
      for (const fs::path& folder : list.folders) {
        fs::path p = folder / (std::to_string(skin.src) + ".png");
        if (fs::exists(p)) {
          image = p;
          break;
        }
      }
      if (image.empty()) {
        ADD_FAILURE() << name << ": no image " << skin.src;
        continue;
      }
      auto [w, h] = PngSize(image);
      // PngSize returns {0, 0} for a non-PNG file, so the product is 0 and the check fails; a zero
      // width or height fails the same way.
      EXPECT_GT(w * h, 0u) << name << ": " << image << " is not a PNG";
      // A split image must hold whole frames: a width of 96 with a subwidth of 24 gives 4 frames
      // and a remainder of 0. A subwidth of 0 skips this check.
      if (skin.subwidth > 0) {
        EXPECT_EQ(w % uint32_t(skin.subwidth), 0u) << name << ": " << w << " / " << skin.subwidth;
      }
    }
  }
  // The channel's list is the built-in one with its own pictures: every name
  // the windows use is there.
  auto builtin = LoadSkins(kRes / "ui/10000.xml");
  // The channel list must hold every built-in name, and it may hold more.
  auto channel = LoadSkins(kChannel / "6001.xml");
  for (const auto& [name, skin] : builtin) EXPECT_TRUE(channel.count(name)) << name;
  EXPECT_EQ(channel.at("mainbg_banner0").src, 100);
  EXPECT_EQ(PngSize(kChannel / "100.png"), (std::pair<uint32_t, uint32_t>{458, 224}));
}

// Skins and classes the installer sets at run time (not named by a layout).
TEST(UiResources, ListsHoldWhatTheWindowsSetAtRunTime) {
  // Names the layouts never mention; they are only set at run time, so the test above cannot catch
  // their absence.
  auto skins = LoadSkins(kRes / "ui/10000.xml");
  for (const char* name : {"mainbg_banner0",
                           "mainbg_banner1",
                           "mainbg_banner2",
                           "mainbg_error",
                           "mainbg_new",
                           "expand_arrow_up",
                           "expand_arrow_down",
                           "minimize_new",
                           "close_new",
                           "mainbg_error_new",
                           "varover_mainbg_new",
                           "varover_common_install_ui",
                           "downloader_progressbar",
                           "downloader_error",
                           "radov_mainbg_new",
                           "radov_exclamation",
                           "varover_error_ui",
                           "oxtrel_logo",
                           "scene5_logo",
                           "scene5_bg",
                           "scene5_bg_animation",
                           "circle_blue_question",
                           "circle_blue_tick",
                           "circle_blue_i",
                           "circle_red_exclamation",
                           "messagebox_logo_new",
                           "messagebox_install_logo",
                           "new_msgbox_icon",
                           "new_msgbox_red_exclamation",
                           "cmn_checkbox",
                           "cmn_checkbox_check",
                           "cnm_showdow",
                           "scene5_msgboxbg"})
    EXPECT_TRUE(skins.count(name)) << name;
  // The scene-5 animation steps through 24 frames.
  const SkinEntry& anim = skins.at("scene5_bg_animation");
  // The image must be exactly 24 frames wide; with a subwidth of 100, that is 2400 pixels.
  EXPECT_EQ(PngSize(kRes / "images" / (std::to_string(anim.src) + ".png")).first,
            uint32_t(24 * anim.subwidth));

  Doc styles(kRes / "ui/10001.xml");
  ASSERT_NE(styles.Root(), nullptr);
  EXPECT_STREQ(styles.Root()->Name(), "style");
  auto classes = FirstClasses(styles);
  for (const char* name :
       {"lite_msg_boxtext_explain", "error_page_text_foot_new", "razor_varover_error_title",
        "razor_varover_install_btn", "razor_varover_titlt", "ziraz_install_btn_foot",
        "scene5_text_soft_inst", "scene5_text_soft_name"})
    EXPECT_TRUE(classes.count(name)) << name;
  // Only the first definition of each class is checked here, because FirstClasses keeps the first.
  for (const auto& [name, e] : classes) {
    if (const char* skin = e->Attribute("skin")) {
      EXPECT_TRUE(skins.count(skin)) << name;
    }
  }

  // new_msg_text_end is listed twice; the first definition is the one in force.
  int definitions = 0;
  // Attribute(name, value) returns non-null only when the value matches, so this counts both
  // definitions. classes.at then returns the first one, whose font and textmode are checked below.
  for (auto* e = styles.Root()->FirstChildElement("class"); e; e = e->NextSiblingElement("class"))
    definitions += e->Attribute("name", "new_msg_text_end") != nullptr;
  EXPECT_EQ(definitions, 2);
  EXPECT_STREQ(classes.at("new_msg_text_end")->Attribute("font"), "0100");
  EXPECT_STREQ(classes.at("new_msg_text_end")->Attribute("textmode"), "8028");
  EXPECT_STREQ(classes.at("title_head_font")->Attribute("font"), "0004");
}

TEST(UiResources, StringListsAndTheRichTextTemplate) {
  // Both string lists must agree on ids 0, 100 and 101. A missing id attribute is stored under -1,
  // an empty element is stored as "", and emplace keeps the first string for each id.
  for (const fs::path& file : {kRes / "ui/10002.xml", kChannel / "6000.xml"}) {
    SCOPED_TRACE(file.string());
    Doc doc(file);
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_STREQ(doc.Root()->Name(), "string");
    std::map<int, std::string> strings;
    for (auto* s = doc.Root()->FirstChildElement("s"); s; s = s->NextSiblingElement("s"))
      strings.emplace(s->IntAttribute("id", -1), s->GetText() ? s->GetText() : "");
    // operator[] inserts an empty string for a missing id, so a missing entry fails the comparison
    // instead of throwing.
    EXPECT_EQ(strings[0], "微软雅黑");
    EXPECT_EQ(strings[100], "正在为您安装 %s");
    // 101 is markup for a rich-text control: it parses inside <richtext>, and
    // the classes it names exist.
    tinyxml2::XMLDocument rich;
    // String 101 holds several sibling elements, and XML needs a single root, so it is wrapped in
    // <richtext> before parsing. Its top-level elements must then be exactly text, offset, text,
    // in that order.
    std::string wrapped = "<richtext>" + strings[101] + "</richtext>";
    ASSERT_EQ(rich.Parse(wrapped.c_str()), tinyxml2::XML_SUCCESS) << strings[101];
    Doc styles(kRes / "ui/10001.xml");
    auto classes = FirstClasses(styles);
    std::vector<std::string> kinds;
    for (auto* e = rich.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
      kinds.push_back(e->Name());
      if (const char* c = e->Attribute("class")) {
        EXPECT_TRUE(classes.count(c)) << c;
      }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"text", "offset", "text"}));
  }
  // The channel's style list is complete too.
  Doc channel(kChannel / "6002.xml");
  ASSERT_NE(channel.Root(), nullptr);
  Doc builtin(kRes / "ui/10001.xml");
  // The channel's style list may define extra classes; only the built-in names are required to be
  // there.
  for (const auto& [name, e] : FirstClasses(builtin))
    EXPECT_TRUE(FirstClasses(channel).count(name)) << name;
}

TEST(UiResources, PicturesStaySmallAndTheResourceScriptNamesThemAll) {
  uintmax_t total = 0;
  std::set<std::string> images;
  // Only the top level of images is counted. With the two icons, the total must stay within 150
  // KiB, that is 153600 bytes.
  for (const auto& entry : fs::directory_iterator(kRes / "images")) {
    total += entry.file_size();
    images.insert(entry.path().filename().string());
  }
  for (const char* icon : {"icons/tray.ico", "icons/window.ico"})
    total += fs::file_size(kRes / icon);
  EXPECT_LE(total, 150u * 1024) << "pictures and icons of the executable";

  const std::string rc = ReadAll(kRes / "ui.rc");
  for (const std::string& image : images) {
    // The id is the file name up to its first dot, so "100.png" gives "100". The leading newline
    // makes the id start a line of the script, so "100" does not match inside "2100".
    std::string id = image.substr(0, image.find('.'));
    EXPECT_NE(rc.find("\n" + id + " PNG \"images/" + image + "\""), std::string::npos) << image;
  }
  for (int id : {10000, 10001, 10002})
    EXPECT_NE(rc.find(std::to_string(id) + " XML \"ui/" + std::to_string(id) + ".xml\""),
              std::string::npos);
  for (int id = 11001; id <= 11009; ++id)
    EXPECT_NE(rc.find(std::to_string(id) + " XML \"layouts/" + std::to_string(id) + ".xml\""),
              std::string::npos);
  // The tray icon and the window icon must be listed under resource ids 102 and 200.
  EXPECT_NE(rc.find("102 ICON \"icons/tray.ico\""), std::string::npos);
  EXPECT_NE(rc.find("200 ICON \"icons/window.ico\""), std::string::npos);
  // find returns npos when LANGUAGE is absent, so the comparison fails. When it is present, it
  // must come before the first XML resource.
  EXPECT_LT(rc.find("LANGUAGE 4, 2"), rc.find("10000 XML"));
}

// Icons hold 16, 32 and 48 pixel 32-bit entries.
TEST(UiResources, IconsHoldThreeSizes) {
  // The ICO header is 6 bytes: the type at offset 2 must be 1 and the entry count at offset 4 must
  // be 3. Then come 16-byte entries, holding the width at byte 0, the bit count at byte 6, the
  // data size at byte 8 and the data offset at byte 12. The size check guarantees all three
  // entries can be read, and the count is fatal so the loop never reads past them.
  for (const char* icon : {"icons/tray.ico", "icons/window.ico"}) {
    std::string b = ReadAll(kRes / icon);
    ASSERT_GE(b.size(), 6u + 3 * 16) << icon;
    // Both helpers read little-endian values; u32 joins two u16 reads, low half first.
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(2), 1) << icon;
    ASSERT_EQ(u16(4), 3) << icon;
    std::set<int> sizes;
    for (int i = 0; i < 3; ++i) {
      size_t e = 6 + 16 * size_t(i);
      sizes.insert(uint8_t(b[e]));
      EXPECT_EQ(u16(e + 6), 32) << icon;
      // Each image's data must end inside the file: its offset plus its size may not exceed the
      // file length.
      EXPECT_LE(size_t(u32(e + 12)) + u32(e + 8), b.size()) << icon;
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48})) << icon;
  }
}

}  // namespace

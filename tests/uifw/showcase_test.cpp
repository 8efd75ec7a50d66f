// The framework's showcase as a real window: rich text with links, an
// animation node fading a banner in over 300 ms and a scrolling list of rows
// with check boxes, driven by the pointer (clicks, the wheel, a thumb drag).
// On the simulated machine the clock is manual, so the pictures at 0, 150
// and 300 ms show the fade's exact steps; under Windows time runs as it does.
// The notifications the window heard are written next to the pictures
// (showcase_notifications.txt) and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/builtin_ui.h"
#include "support/ui_driver.h"
#include "uifw/animation.h"
#include "uifw/host.h"
#include "uifw/list.h"
#include "uifw/rich_text.h"

#if !defined(_WIN32)
#include "platform/sim/manual_clock.h"
#endif

namespace {

using platform::Point;
using platform::Rect;

std::string Rows() {
  std::string rows;
  for (int i = 0; i < 8; ++i) {
    const int check = i == 2 ? 5 : 50 + i;
    rows += "<listitem id=\"" + std::to_string(40 + i) + "\" height=\"40\" crbg=\"" +
            (i % 2 ? "F4F6F9" : "FFFFFF") + "\"><text pos=\"12,5,-70,35\" crtext=\"333333\">第 " +
            std::to_string(i + 1) + " 项</text><check id=\"" + std::to_string(check) +
            "\" pos=\"-64,10,-16,30\" unique_id=\"" + std::to_string(900 + i) +
            "\">选择</check></listitem>";
  }
  return rows;
}

const std::string kShowcase = R"(<layer title="控件展示" width="360" height="330" anim="1">
  <header height="30" crbg="2882F1">
    <text pos="12,0,-40,30" crtext="FFFFFF">控件展示</text>
    <imgbtn id="2" pos="-30,0,-0,30" skin="newclosebtn"/>
  </header>
  <body crbg="FFFFFF">
    <richtext id="10" pos="12,8,-12,30" autoadjustyahei="0">欢迎使用 <b>Vorel</b>，请阅读<a id="7" color="2B82F1">用户协议</a>与<a id="8" color="2B82F1">隐私政策</a>。</richtext>
    <animate id="20" pos="12,36,-12,66" alpha="0,300|0,255">
      <text pos="0,0,-0,-0" crbg="2882F1" crtext="FFFFFF">淡入的横幅</text>
    </animate>
    <listwnd id="300" pos="12,76,-12,276">)" +
                              Rows() + R"(</listwnd>
  </body>
</layer>)";

class Showcase : public uifw::CVuxDialogViewEx {
 public:
  Showcase() : CVuxDialogViewEx(0) { SetLayoutXml(kShowcase); }
  std::vector<std::string> notes;

  uifw::CVuxListWnd& list() { return *static_cast<uifw::CVuxListWnd*>(FindCtrl(300)); }
  uifw::CVUXAnimateNode& banner() { return *static_cast<uifw::CVUXAnimateNode*>(FindCtrl(20)); }
  Point Screen(Point client) const { return platform::ClientToScreen(window(), client); }
  Point LinkCentre(size_t index) {
    const auto& links = static_cast<uifw::CVuxRichText*>(FindCtrl(10))->links();
    if (index >= links.size()) return Screen(Point{0, 0});
    const Rect& r = links[index].rect;
    return Screen(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // The centre of a control in row `row` of the list.
  Point RowControlCentre(int row, int32_t id) {
    const Rect& l = list().rect();
    const Rect& r = list().children()[row]->rect();
    const Rect& c = list().FindById(id)->rect();
    return Screen(
        Point{l.left + r.left + (c.left + c.right) / 2, l.top + r.top + (c.top + c.bottom) / 2});
  }
  Point ThumbCentre(int down = 0) {
    const Rect& l = list().rect();
    const Rect& t = list().scrollBar()->thumb();
    return Screen(Point{l.left + (t.left + t.right) / 2, l.top + (t.top + t.bottom) / 2 + down});
  }

 protected:
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    std::string line;
    if (info.hdr.code == uifw::kVuxnListEvent) {
      const auto& n = reinterpret_cast<const uifw::VuxListNotifyInfo&>(info);
      line = "list " + std::to_string(n.listId) + " event " + std::to_string(n.event) + " row " +
             std::to_string(n.rowIndex) + " " + n.childTag;
      if (n.ctrlId)
        line += " control " + std::to_string(n.ctrlId) + " checked " + std::to_string(n.checked);
    } else if (info.hdr.code == uifw::kVuxnClick) {
      line = "click " + std::to_string(info.ctrlId) + " " + info.ctrlClass + " from " +
             std::to_string(static_cast<intptr_t>(info.hdr.idFrom));
      if (info.ctrlId == 2) EndModal(2);
    } else {
      return;
    }
    if (notes.empty() || notes.back() != line) notes.push_back(line);
  }
};

using ShowcaseWindow = testsupport::UiWindowTest;

bool Has(const std::vector<std::string>& notes, const std::string& line) {
  return std::find(notes.begin(), notes.end(), line) != notes.end();
}

TEST_F(ShowcaseWindow, LinksAFadeAndAScrollingListUnderThePointer) {
#if !defined(_WIN32)
  platform::sim::ManualClock clock;  // the fade moves only when the script says
#endif
  Showcase host;
  int alpha0 = -1, alpha150 = -1, alpha300 = -1, wheeled = -1, dragged = -1;
  auto shot = [&](const char* name) {
    testsupport::SaveScreenshot(platform::CaptureWindowPixels(host.window()), name);
  };
  testsupport::UiDriver::Park(Point{3, 3});
  testsupport::UiDriver driver;
  driver.WaitShown([&] { return host.window(); })
      .Do([&] {
        alpha0 = host.banner().alpha();
        shot("showcase_0ms");
      })
      .Wait(150)
      .Do([&] {
        alpha150 = host.banner().alpha();
        shot("showcase_150ms");
      })
      .Wait(150)
      .Do([&] {
        alpha300 = host.banner().alpha();
        shot("showcase_300ms");
      })
      .Move([&] { return host.LinkCentre(0); })
      .Press()
      .Release()
      .Move([&] { return host.RowControlCentre(2, 5); })
      .Press()
      .Release()
      .Move([&] { return host.RowControlCentre(1, 51); })
      .Wheel(-120)
      .Do([&] { wheeled = host.list().scrollPosition(); })
      .Move([&] { return host.ThumbCentre(); })
      .Press()
      .Move([&] { return host.ThumbCentre(20); })
      .Release()
      .Do([&] {
        dragged = host.list().scrollPosition();
        shot("showcase_scrolled");
      })
      .Move([&] { return host.ControlScreenCentre(2); })
      .Press()
      .Release();
  driver.Start();
  EXPECT_EQ(host.RunModal(0), 2);
  EXPECT_TRUE(driver.Finish());

  if (const char* folder = std::getenv("ZENTREL_SCREENSHOTS")) {
    std::ofstream log(std::string(folder) + "/showcase_notifications.txt");
    for (const std::string& line : host.notes) log << line << "\n";
  }
#if !defined(_WIN32)
  // The fade's exact steps on the manual clock: none, half, all.
  EXPECT_EQ(alpha0, 0);
  EXPECT_EQ(alpha150, 128);
  EXPECT_EQ(alpha300, 255);
#else
  EXPECT_EQ(alpha300, 255);  // real time: long done by then
#endif
  // A notch of the wheel scrolls 65 pixels; the thumb dragged 20 pixels
  // down moves the view by 20 × 120 / 75 more (8 rows of 40 in 200).
  EXPECT_EQ(wheeled, 65);
  EXPECT_EQ(dragged, 65 + 32);
  // A link in a top-level view: the view itself hears it (it has no parent),
  // with the link's id.
  EXPECT_TRUE(Has(host.notes, "click 7 richtext from -1"));
  EXPECT_TRUE(Has(host.notes, "list 300 event 103 row 2 listitem control 5 checked 1"));
  EXPECT_TRUE(Has(host.notes, "list 300 event 23 row 2 listitem"));
  EXPECT_TRUE(Has(host.notes, "list 300 event 2 row -1 listscrollbar"));
  EXPECT_TRUE(Has(host.notes, "list 300 event 1 row -1 listscrollbar"));
  EXPECT_TRUE(Has(host.notes, "click 2 imgbtn from -1"));
}

// A rich text in a view inside a frame: the link's click reaches the frame
// with the view's control id (1000).
class FramedText : public uifw::CVuxDialogImpl {
 public:
  FramedText() : CVuxDialogImpl(0) {
    view().SetLayoutXml(R"(<layer width="240" height="80"><body crbg="FFFFFF">
      <richtext id="10" pos="10,10,-10,40" autoadjustyahei="0">请看<a id="7">这里</a></richtext>
    </body></layer>)");
  }
  std::vector<std::string> notes;

 protected:
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    if (info.hdr.code != uifw::kVuxnClick) return;
    notes.push_back(std::to_string(info.hdr.idFrom) + ":" + std::to_string(info.ctrlId) + ":" +
                    info.ctrlClass);
    EndModal(7);
  }
};

TEST_F(ShowcaseWindow, ALinkInAViewTellsTheFrameWithTheViewsId) {
  FramedText box;
  testsupport::UiDriver::Park(Point{3, 3});
  testsupport::UiDriver driver;
  driver.WaitShown([&] { return box.view().window(); })
      .Move([&] {
        const auto& links = static_cast<uifw::CVuxRichText*>(box.view().FindCtrl(10))->links();
        const Rect r = links.empty() ? Rect{} : links[0].rect;
        return platform::ClientToScreen(box.view().window(),
                                        Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      })
      .Press()
      .Release();
  driver.Start();
  EXPECT_EQ(box.RunModal(0), 7);
  EXPECT_TRUE(driver.Finish());
  // The link's click, then the host's own click on the control (id 10).
  EXPECT_EQ(box.notes, (std::vector<std::string>{"1000:7:richtext", "1000:10:richtext"}));
}

// A rich text in a child view (a layout with `child`) inside a window of the
// application: the link's click reaches that window, from the view and with
// the view's control id, not the view itself.
class ChildText : public uifw::CVuxDialogViewEx {
 public:
  ChildText() : CVuxDialogViewEx(0) {
    SetLayoutXml(R"(<layer width="240" height="60" child="1"><body crbg="FFFFFF">
      <richtext id="10" pos="10,10,-10,40" autoadjustyahei="0">请看<a id="7">这里</a></richtext>
    </body></layer>)");
  }
  std::vector<std::string> notes;

 protected:
  void OnNotify(const uifw::VuxNotifyInfo& info) override {
    if (info.hdr.code == uifw::kVuxnClick && info.ctrlId == 7)
      notes.push_back("view heard the link");
  }
};

TEST_F(ShowcaseWindow, ALinkInAChildViewTellsItsParentWindow) {
  ChildText child;
  std::vector<std::string> heard;
  platform::WindowSpec spec;
  spec.title = u"parent";
  spec.style = platform::kWsPopup | platform::kWsVisible;
  spec.rect = Rect{200, 200, 520, 340};
  spec.proc = [&](platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (msg == platform::kWmNotify && lp) {
      const auto& info = *reinterpret_cast<const uifw::VuxNotifyInfo*>(lp);
      heard.push_back(std::to_string(wp) + ":" + std::to_string(info.hdr.idFrom) + ":" +
                      std::to_string(info.hdr.code) + ":" + std::to_string(info.ctrlId) + ":" +
                      info.ctrlClass +
                      (info.hdr.hwndFrom == child.window() ? " from the view" : ""));
      child.EndModal(7);
      return 0;
    }
    return platform::DefaultWindowProc(w, msg, wp, lp);
  };
  const platform::WindowHandle parent = platform::CreateAppWindow(spec);
  ASSERT_NE(parent, 0u);
  ASSERT_NE(child.Create(parent), 0u);
  platform::ShowAppWindow(child.window(), true, false);
  const uint32_t id = platform::WindowControlId(child.window());
  testsupport::UiDriver::Park(Point{3, 3});
  testsupport::UiDriver driver;
  driver.WaitShown([&] { return child.window(); })
      .Move([&] {
        const auto& links = static_cast<uifw::CVuxRichText*>(child.FindCtrl(10))->links();
        const Rect r = links.empty() ? Rect{} : links[0].rect;
        return platform::ClientToScreen(child.window(),
                                        Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      })
      .Press()
      .Release();
  driver.Start();
  EXPECT_EQ(child.RunMessageLoop(), 7);
  EXPECT_TRUE(driver.Finish());
  const std::string idText = std::to_string(id);
  EXPECT_EQ(heard,
            (std::vector<std::string>{idText + ":" + idText + ":1:7:richtext from the view"}));
  EXPECT_TRUE(child.notes.empty());
  platform::DestroyAppWindow(parent);
}

}  // namespace

/*
 * Builds the report as one HTML page from the figures JSON, acting as a FigureSink. Head stores
 * the step list and renders the title and the input section. Each Channel call then adds one row
 * to the overview table and one full section for that channel. Tail draws the all-channels chart
 * and table from the rows gathered so far. Text puts the parts together as head, overview, channel
 * sections, input and the join note, so the overview appears above the sections even though it is
 * built last. Head must come before Channel and Tail, because both use the steps it stores.
 */
#include "page.h"

#include <cstdio>
#include <string_view>

namespace report {
namespace {

// All five HTML-special characters are escaped, including both quote marks, so the result can go
// in element text or in a quoted attribute. For example, a<b "x" becomes a&lt;b &quot;x&quot;.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A scalar (text or number) as page text.
std::string E(const Json::Value& v) { return Escape(v.isNull() ? std::string() : v.asString()); }

std::string Num(const Json::Value& v) {
  // A missing count is shown as a dash, not as 0.
  return v.isNull() ? std::string("–") : std::to_string(v.asUInt64());
}

std::string Percent(double share) {
  char text[16];
  // share is a fraction: 0.4567 gives "45.7%".
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

std::string Seconds(const Json::Value& v) {
  if (v.isNull()) return "–";
  const uint64_t s = v.asUInt64();
  char text[32];
  // Below two minutes the value is shown in seconds, below two hours in minutes and seconds, and
  // otherwise in hours: 95 gives "95 s", 150 gives "2 min 30 s", 9000 gives "2.5 h".
  if (s < 120)
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(s));
  else if (s < 7200)
    std::snprintf(text, sizeof text, "%llu min %llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%.1f h", static_cast<double>(s) / 3600.0);
  return text;
}

// The only stylesheet, placed inline in the head. Its classes n, total, note, bad, funnel,
// overview and grid are the ones the builders below put on cells, rows and blocks.
constexpr std::string_view kStyle = R"(
body{font-family:system-ui,"Noto Sans CJK SC","WenQuanYi Micro Hei",sans-serif;margin:24px 32px;color:#1d2733;background:#fff;max-width:1200px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:20px;margin:36px 0 8px;padding-top:12px;border-top:2px solid #d5dde6}
h3{font-size:15px;margin:20px 0 6px;color:#34495e}
p.note,.note{color:#5b6b7c;font-size:13px}
table{border-collapse:collapse;font-size:13px;margin:4px 0 8px}
th,td{border:1px solid #d5dde6;padding:3px 8px;text-align:left;vertical-align:top}
th{background:#eef3f8;font-weight:600}
table.funnel th.n,table.overview th.n{max-width:92px}
td:first-child{white-space:nowrap}
td.n,th.n{text-align:right}
td.n{white-space:nowrap}
td small{color:#6b7c8e;margin-left:4px}
tr.total td{font-weight:600;background:#f7f9fb}
.grid{display:flex;flex-wrap:wrap;gap:8px 28px}
.grid>div{min-width:260px}
code{font-size:12px}
svg text{font-family:system-ui,sans-serif;font-size:12px}
.bad{color:#b03a2e}
)";

// A horizontal funnel: one bar per step, its length the share of the runs
// that started, with the count and the share kept from the step before.
std::string FunnelChart(const Json::Value& funnel) {
  // The page width is 890: 170 for the label, 420 for the bar and 300 for the count text on the
  // right. Each step takes a 26-pixel row.
  const int rowHeight = 26, labelWidth = 170, barWidth = 420, width = labelWidth + barWidth + 300;
  const int height = static_cast<int>(funnel.size()) * rowHeight + 4;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\"><title>funnel</title>";
  int y = 2;
  for (const Json::Value& step : funnel) {
    const double share = step["shareOfStarted"].asDouble();
    // The bar length is rounded: a share of 0.5 gives 210 px, while 0.001 gives 0.42 + 0.5, which
    // truncates to 0. Only the grey track is then drawn.
    const int w = static_cast<int>(share * barWidth + 0.5);
    // The text baseline sits 17 px into the row; the bars run from 3 px down to 23 px.
    svg += "<text x=\"0\" y=\"" + std::to_string(y + 17) + "\">" + E(step["label"]) + "</text>";
    svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 3) +
           "\" width=\"" + std::to_string(barWidth) + "\" height=\"" +
           std::to_string(rowHeight - 6) + "\" fill=\"#edf1f5\"/>";
    if (w > 0)
      svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 3) +
             "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(rowHeight - 6) +
             "\" fill=\"#2f7ed8\"/>";
    svg += "<text x=\"" + std::to_string(labelWidth + barWidth + 8) + "\" y=\"" +
           std::to_string(y + 17) + "\">" + Num(step["runs"]) + " (" +
           Percent(step["shareOfStarted"].asDouble()) + " of started, " +
           Percent(step["shareOfPrevious"].asDouble()) + " kept)</text>";
    y += rowHeight;
  }
  return svg + "</svg>";
}

// One row of funnel counts: `firstCell` (HTML) names it; with `mark` each
// count's cell carries data-cell="<mark> <step>".
std::string FunnelRow(const std::string& firstCell, const std::string& mark, const Json::Value& g,
                      bool total) {
  // Total rows get the total class, which makes them bold on a shaded background.
  std::string row = total ? "<tr class=\"total\">" : "<tr>";
  row += "<td>" + firstCell + "</td>";
  for (const Json::Value& step : g["funnel"]) {
    row += "<td class=\"n\"";
    // The mark comes from FunnelTable, for example "<channel> total" followed by the step id.
    // Overview rows pass an empty mark and get no data-cell.
    if (!mark.empty()) row += " data-cell=\"" + Escape(mark) + " " + E(step["step"]) + "\"";
    row += ">" + Num(step["runs"]);
    // The started step has no step before it, so it shows no kept share.
    if (step["step"].asString() != "started")
      row += "<small>" + Percent(step["shareOfPrevious"].asDouble()) + "</small>";
    row += "</td>";
  }
  // The last two cells are the median and the 90th percentile of the time to installed; a missing
  // value shows as a dash.
  const Json::Value& t = g["timeToInstalled"];
  row += "<td class=\"n\">" + Seconds(t["medianSeconds"]) + "</td><td class=\"n\">" +
         Seconds(t["p90Seconds"]) + "</td></tr>";
  return row;
}

// One header per step and then the two time columns. FunnelRow writes its cells from g["funnel"],
// so that list must match steps in length and order.
std::string FunnelHead(const char* first, const Json::Value& steps) {
  std::string html = "<tr><th>" + std::string(first) + "</th>";
  for (const Json::Value& s : steps) html += "<th class=\"n\">" + E(s["label"]) + "</th>";
  return html +
         "<th class=\"n\">median time to installed</th><th class=\"n\">90th percentile</th></tr>";
}

// One row per day, then the total row. Day cells are marked "<channel> <day>" and total cells
// "<channel> total".
std::string FunnelTable(const std::string& channel, const Json::Value& steps,
                        const Json::Value& days, const Json::Value& total) {
  std::string html = "<table class=\"funnel\">" + FunnelHead("day", steps);
  for (const Json::Value& d : days)
    html += FunnelRow(E(d["day"]), channel + " " + d["day"].asString(), d, false);
  html += FunnelRow("all days", channel + " total", total, true);
  return html + "</table>";
}

std::string CodeTable(const Json::Value& rows, const char* countName, const char* countLabel,
                      const Json::Value& steps) {
  // When there are no rows, a "none" note is shown instead of an empty table.
  if (rows.empty()) return "<p class=\"note\">none</p>";
  // Maps a step id to its label, or falls back to the id itself when no step has that id.
  auto label = [&](const std::string& id) {
    for (const Json::Value& s : steps)
      if (s["id"].asString() == id) return s["label"].asString();
    return id;
  };
  std::string html =
      "<table><tr><th>stage</th><th>read as</th><th class=\"n\">code</th>"
      "<th>meaning</th><th class=\"n\">" +
      std::string(countLabel) + "</th></tr>";
  for (const Json::Value& r : rows) {
    // Run-end rows name their reason under meaning, so their code cell shows a dash.
    const bool named = r["context"].asString() == "runEnd";
    html += "<tr><td>" + Escape(label(r["step"].asString())) + "</td><td>" + E(r["context"]) +
            "</td><td class=\"n\">" + (named ? std::string("–") : E(r["code"])) + "</td><td>" +
            E(r["meaning"]) + "</td><td class=\"n\">" + Num(r[countName]) + "</td></tr>";
  }
  return html + "</table>";
}

// Each pair is a fixed label and a count; a count missing from the JSON shows as a dash.
std::string PairTable(const char* head, const char* countLabel,
                      std::initializer_list<std::pair<std::string, Json::Value>> rows) {
  std::string html =
      "<table><tr><th>" + std::string(head) + "</th><th class=\"n\">" + countLabel + "</th></tr>";
  for (const auto& [name, value] : rows)
    html += "<tr><td>" + Escape(name) + "</td><td class=\"n\">" + Num(value) + "</td></tr>";
  return html + "</table>";
}

std::string Details(const Json::Value& g, const Json::Value& steps) {
  std::string html;
  html += "<h3>Where runs stopped, and why</h3>";
  html += CodeTable(g["stops"], "runs", "runs", steps);
  html +=
      "<h3>Failure codes reported at each stage</h3>"
      "<p class=\"note\">Every report of a failing code, packages one by one; a package whose "
      "condition does not hold on a machine is reported too.</p>";
  html += CodeTable(g["failureCodes"], "reports", "reports", steps);

  const Json::Value& env = g["environment"];
  html += "<h3>Machines</h3><div class=\"grid\"><div>";
  html +=
      "<table><tr><th>Windows</th><th class=\"n\">code</th><th class=\"n\">bits</th>"
      "<th class=\"n\">runs</th></tr>";
  for (const Json::Value& w : env["windows"])
    html += "<tr><td>" + E(w["name"]) + "</td><td class=\"n\">" +
            (w["code"].isNull() ? std::string("–") : E(w["code"])) + "</td><td class=\"n\">" +
            (w["bits"].asInt() ? E(w["bits"]) : std::string("–")) + "</td><td class=\"n\">" +
            Num(w["runs"]) + "</td></tr>";
  html += "</table></div><div>";
  const Json::Value& bits = env["bits"];
  html +=
      PairTable("width", "runs",
                {{"32-bit", bits["32"]}, {"64-bit", bits["64"]}, {"not told", bits["unknown"]}});
  const Json::Value& vm = env["virtualMachine"];
  html += PairTable("virtual machine, sandbox or shadow system", "runs",
                    {{"detected", vm["detected"]},
                     {"not detected", vm["notDetected"]},
                     {"not checked (no vmvare leaf asked)", vm["notChecked"]}});
  const Json::Value& vpn = env["vpn"];
  html += PairTable("VPN connection", "runs",
                    {{"found", vpn["detected"]},
                     {"none", vpn["notDetected"]},
                     {"not checked (no vpn leaf asked)", vpn["notChecked"]}});
  html +=
      "</div><div><table><tr><th>started by (parent process)</th><th class=\"n\">runs</th></tr>";
  for (const Json::Value& l : env["launchers"])
    html += "<tr><td>" + E(l["name"]) + "</td><td class=\"n\">" + Num(l["runs"]) + "</td></tr>";
  // The placeholder row keeps the table from being left with only a header.
  if (env["launchers"].empty())
    html += "<tr><td colspan=\"2\" class=\"note\">no launcher report</td></tr>";
  html += "</table></div></div>";

  html += "<h3>Choices</h3><div class=\"grid\"><div>";
  html +=
      "<table><tr><th>two-stage flow (choice window)</th><th class=\"n\">event</th>"
      "<th class=\"n\">runs</th></tr>";
  for (const Json::Value& e : g["choices"]["events"])
    html += "<tr><td>" + E(e["meaning"]) + "</td><td class=\"n\">" + E(e["event"]) +
            "</td><td class=\"n\">" + Num(e["runs"]) + "</td></tr>";
  if (g["choices"]["events"].empty())
    html += "<tr><td colspan=\"3\" class=\"note\">no run of the two-stage flow</td></tr>";
  html += "</table></div><div>";
  const Json::Value& w = g["choices"]["mainWindow"];
  html += PairTable("main window, at its close", "runs",
                    {{"closing reports", w["reports"]},
                     {"exit confirmed", w["exitConfirmed"]},
                     {"exit declined (stayed)", w["exitDeclined"]},
                     {"opened from the tray", w["trayRestored"]},
                     {"hidden by the user", w["hiddenByUser"]},
                     {"started by the user", w["startedByUser"]},
                     {"custom install area opened", w["customAreaOpened"]},
                     {"install folder browsed", w["folderBrowsed"]}});
  html += "</div><div>";
  const Json::Value& c = g["conversion"];
  html += PairTable("campaign click id (conversion)", "runs",
                    {{"click id found", c["clickIdFound"]},
                     {"no click id", c["noClickId"]},
                     {"not reported", c["notReported"]}});
  html += "<table><tr><th>self-update check</th><th class=\"n\">runs</th></tr>";
  for (const Json::Value& u : g["selfUpdate"])
    html += "<tr><td>" + E(u["meaning"]) + "</td><td class=\"n\">" + Num(u["runs"]) + "</td></tr>";
  html += "</table></div></div>";

  const Json::Value& crashes = g["crashes"];
  html += "<h3>Crashes</h3>";
  // The crash table appears only when there are reports; the number of runs that sent them is
  // given above it.
  if (crashes["reports"].empty()) {
    html += "<p class=\"note\">no crash report</p>";
  } else {
    html += "<p class=\"note\">" + Num(crashes["runs"]) + " runs sent crash reports.</p>";
    html +=
        "<table><tr><th>module</th><th>version</th><th>process</th><th>exception</th>"
        "<th>address</th><th class=\"n\">reports</th></tr>";
    for (const Json::Value& r : crashes["reports"])
      html += "<tr><td>" + E(r["module"]) + "</td><td>" + E(r["moduleVersion"]) + "</td><td>" +
              E(r["process"]) + "</td><td><code>" + E(r["exceptionCode"]) + "</code> " +
              E(r["meaning"]) + "</td><td><code>" + E(r["address"]) +
              "</code></td><td class=\"n\">" + Num(r["reports"]) + "</td></tr>";
    html += "</table>";
  }
  return html;
}

std::string InputSection(const Json::Value& in) {
  std::string html =
      "<h2 id=\"input\">Input</h2><table><tr><th>input</th><th>kind</th>"
      "<th class=\"n\">records</th><th>state</th></tr>";
  for (const Json::Value& i : in["inputs"]) {
    // An input counts as bad only when the JSON holds a problem for it; otherwise its state reads
    // "read to its end".
    const bool bad = !i["problem"].isNull();
    html += "<tr><td><code>" + E(i["name"]) + "</code></td><td>" + E(i["kind"]) +
            "</td><td class=\"n\">" + Num(i["records"]) + "</td><td" +
            (bad ? " class=\"bad\">" + E(i["problem"]) : std::string(">read to its end")) +
            "</td></tr>";
  }
  html += "</table><p class=\"note\">" + Num(in["records"]) + " records read, " + Num(in["used"]) +
          " joined to runs.</p>";
  // The table of unused records appears only when there was some trouble.
  if (!in["unused"].empty()) {
    html +=
        "<table><tr><th>records not used</th><th class=\"n\">records</th><th>for example</th>"
        "</tr>";
    for (const Json::Value& t : in["unused"]) {
      std::string examples;
      for (const Json::Value& e : t["examples"])
        examples += (examples.empty() ? "" : "<br>") + ("<code>" + E(e) + "</code>");
      html += "<tr><td class=\"bad\">" + E(t["trouble"]) + "</td><td class=\"n\">" +
              Num(t["records"]) + "</td><td>" + examples + "</td></tr>";
    }
    html += "</table>";
  }
  return html;
}

// Plain text; Text escapes it when it builds the page.
constexpr std::string_view kJoinNote =
    "A run is one start of the installer as its records tell it. Records carry no process id: "
    "they carry the machine (idex), the sender's clock and, in most of them, the channel. A "
    "machine's records are taken in the order the collector received them, and a new run begins "
    "when a record that a process sends only once comes again or out of its order (self-update "
    "check, conversion stages, the choice window's first event, the detector's stages 0 and 11, "
    "the main window's closing report), or after the machine was silent for longer than a run "
    "lasts. A run's day is the day of its first record (the collector's clock where known). Not "
    "known from the records: the click id itself (only whether one was found), why a run ended "
    "without a code (a lost record, a process killed, a notice before the detector), the channel "
    "of a run that ended before any record named it, and two installers started on one machine at "
    "the same time.";

}  // namespace

void Page::Head(const Json::Value& f) {
  // The step list is kept for Channel and Tail, which build funnel headers and stop labels from
  // it.
  steps_ = f["steps"];
  head_ =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Install funnel</title><style>" +
      std::string(kStyle) + "</style></head><body>";
  head_ += "<h1>Install funnel</h1><p class=\"note\">" + Num(f["runs"]) + " runs from " +
           Num(f["input"]["used"]) + " records; days begin at 00:00 UTC" + E(f["utcOffset"]) +
           "; made " + E(f["generated"]) + ".</p>";
  // Built now, but Text places it near the end of the page.
  input_ = InputSection(f["input"]);
}

void Page::Channel(const Json::Value& c) {
  const std::string channel = c["channel"].asString();
  const std::string anchor = "channel-" + channel;
  // The anchor "channel-<channel>" links this overview row to the channel's section below.
  overviewRows_ += FunnelRow("<a href=\"#" + Escape(anchor) + "\">" + Escape(channel) + "</a>", "",
                             c["total"], false);
  sections_ += "<section id=\"" + Escape(anchor) + "\">";
  // A run whose channel no record named is grouped under a section without company, tryno or kid.
  if (c["known"].asBool()) {
    std::string kids;
    for (const Json::Value& k : c["kids"]) kids += (kids.empty() ? "" : ", ") + E(k);
    sections_ += "<h2>Channel " + Escape(channel) + "</h2><p class=\"note\">company " +
                 E(c["company"]) + ", tryno " + E(c["tryno"]) +
                 (kids.empty() ? std::string() : ", kid " + kids) + "</p>";
  } else {
    sections_ +=
        "<h2>Channel not known</h2><p class=\"note\">These runs ended before any record "
        "named their channel.</p>";
  }
  // The chart shows the channel's totals over all days; the table after it splits them by day.
  sections_ += FunnelChart(c["total"]["funnel"]);
  sections_ += FunnelTable(channel, steps_, c["days"], c["total"]);
  sections_ += Details(c["total"], steps_);
  sections_ += "</section>";
}

void Page::Tail(const Json::Value& total) {
  tail_ = "<h2 id=\"overview\">All channels</h2>" + FunnelChart(total["funnel"]) +
          "<table class=\"overview\">" + FunnelHead("channel", steps_) + overviewRows_ +
          FunnelRow("all channels", "", total, true) + "</table>";
  // No overview rows means Channel was never called, so no record made a run.
  if (overviewRows_.empty()) tail_ += "<p class=\"note\">No record made a run.</p>";
}

std::string Page::Text() const {
  // The overview (tail_) is placed before the channel sections, even though it is built after
  // them.
  return head_ + tail_ + sections_ + input_ +
         "<h2 id=\"runs\">How runs are joined</h2><p class=\"note\">" + Escape(kJoinNote) +
         "</p></body></html>\n";
}

}  // namespace report

#include "main/entry.h"

#include <string>
#include <thread>

#include "app/install_config.h"
#include "app/install_log.h"
#include "app/installed_products.h"
#include "app/machine_state.h"
#include "app/packet.h"
#include "app/run_context.h"
#include "app/sevenzip_extract.h"
#include "app/switch_table.h"
#include "app/working_folder.h"
#include "base/text.h"
#include "engine/app_store.h"
#include "engine/channel_image.h"
#include "engine/detector.h"
#include "engine/detector_sequence.h"
#include "engine/install_config_mgr.h"
#include "engine/os_version.h"
#include "engine/soft_detail.h"
#include "engine/update_checker.h"
#include "net/curl_support.h"
#include "net/domain_transfer.h"
#include "platform/file.h"
#include "platform/firewall.h"
#include "platform/kernel_objects.h"
#include "platform/library.h"
#include "platform/mapped_file.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "telemetry/city_lookup.h"
#include "telemetry/conversion.h"
#include "telemetry/crash_report.h"
#include "telemetry/install_report.h"
#include "telemetry/machine_ids.h"
#include "telemetry/report_identity.h"
#include "ui/choice_window.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "uifw/log.h"
#include "uifw/pools.h"
#include "uifw/resource_locator.h"

namespace app {
namespace {

// Logs why the own executable could not be mapped (then there is no packet).
void LogMapFailure(const platform::MappedFile& image, int error, const std::u16string& path) {
  if (error == 0) return;
  switch (image.failed_stage()) {
    case platform::MappedFile::Stage::kOpen:
      TheInstallLog().Write("LoadImageToMem CreateFile error:%d, path:%ws", error, path.c_str());
      break;
    case platform::MappedFile::Stage::kCreateMapping:
      TheInstallLog().Write("CreateFileByMem CreateFileMapping error:%d, path:%ws", error,
                            path.c_str());
      break;
    default:
      TheInstallLog().Write("CreateFileByMem MapViewOfFile error:%d, path:%ws", error,
                            path.c_str());
  }
}

// The identity every report of this run carries: the channel, the machine
// identifiers, the Windows code and the installed products.
void FillReportIdentity(const RunContext& context) {
  telemetry::ReportIdentity identity;
  identity.companyId = cf::text::FromAscii(std::to_string(context.channel.companyId));
  // A software-manager id from the command line or the file name stands in
  // for the tryno id.
  identity.trynoId = !context.softId.empty() && !context.softIdFromConfig
                         ? context.softId
                         : cf::text::FromAscii(std::to_string(context.channel.trynoId));
  identity.kid = cf::text::FromAscii(std::to_string(context.channel.kid));
  identity.idex = telemetry::LoadIdex();
  identity.installedProducts = app::GetInstalledProductsText();
  identity.did = telemetry::LoadDid();
  telemetry::SetProcessReportIdentity(identity);
  telemetry::SetProcessOsVersionCode(engine::OsVersionCode());
  TheInstallLog().Write("ReportIdentity idex=%ls did=%ls products=%ls", identity.idex.c_str(),
                        identity.did.c_str(), identity.installedProducts.c_str());
}

// A soft whose file is no program is only downloaded (and shown in
// Explorer); only a soft with its details read has such a file.
bool DownloadOnly(const RunContext& context) {
  const engine::SoftDetail& soft = engine::TheSoftDetail();
  return !context.softId.empty() && soft.valid &&
         soft.fileName.find(u".exe") == std::u16string::npos;
}

// The main window's worker until the window exists: the detector runs on a
// worker thread as the window would start it, the installation starts at
// once, and the tray's texts go to the log.
void RunMainWindowHeadless(const RunContext& context) {
  engine::HeadlessWindow window(context.source);
  engine::WindowDownloadCallback callback(window);
  engine::DetectorSequence sequence;
  sequence.companyId = context.channel.companyId;
  sequence.trynoId = context.channel.trynoId;
  sequence.kid = context.channel.kid;
  sequence.window = &window;
  sequence.callback = &callback;
  sequence.ready = [&window](const std::u16string& softName) { window.Start(softName); };
  sequence.softwareManager = engine::UseSoftwareManager(context);
  sequence.downloadOnly = DownloadOnly(context);
  callback.ConfigureFor(context, sequence.softwareManager);
  engine::DetectorOutcome outcome;
  platform::Thread worker;
  if (worker.Start([&] { outcome = engine::RunDetectorSequence(sequence); }))
    worker.join();
  else  // no thread to be had: the sequence runs on this one
    outcome = engine::RunDetectorSequence(sequence);
  TheInstallLog().Write("Detector init=%d result=%d install=%d", outcome.initResult, outcome.result,
                        outcome.installResult);
}

Presentation g_presentation = Presentation::kWindows;

bool UnattendedMachine() {
  platform::RegKey key;
  uint32_t value = 0;
  return key.Open(platform::RegRoot::LocalMachine, kUnattendedKey, platform::RegView::Key32) == 0 &&
         key.ReadDword(kUnattendedValue, value) == 0 && value == 1;
}

// The main window's settings for this run.
ui::MainWindowOptions MainWindowOptionsFor(const RunContext& context) {
  ui::MainWindowOptions options;
  options.companyId = context.channel.companyId;
  options.trynoId = context.channel.trynoId;
  options.kid = context.channel.kid;
  options.variant = context.source;
  options.scene = context.channel.scene;
  options.silent = context.silent;
  options.resourceFolder = context.WorkingFolder + u"install_res";
  options.recommendButtonText = context.recommendPopClickText;
  const InstallConfig& config = TheInstallConfig();
  if (config.loaded()) {
    options.autoClose = config.GetInstallInt(u"autoclose", 0) != 0;
    options.delaySeconds = config.GetInstallInt(u"delaytime", 2);
    options.imageCount = config.GetInstallInt(u"imagecounts", 1);
  }
  options.packageFolder = options.resourceFolder;
  options.downloadOnly = DownloadOnly(context);
  return options;
}

// The main window with its worker, or the two-stage flow of the
// software-manager and search-portal looks (`windows`: the run shows windows
// at all); the headless worker otherwise, and when the window system cannot
// make the window (then the installation still runs).
void RunInstallerWindow(const RunContext& context, bool windows) {
  if (!windows) {
    RunMainWindowHeadless(context);
    return;
  }
  int result = 0;
  if (context.source == 1 || context.source == 3) {
    ui::ChoiceWindowOptions choice;
    choice.searchPortalMode = context.source == 3;
    choice.softIdKnown = !context.softId.empty();
    result = ui::RunTwoStageFlow(MainWindowOptionsFor(context), std::move(choice));
    if (result == ui::kChoiceClosed || result == ui::kChoiceErrorExit) {
      TheInstallLog().Write("The run ended in the choice window");
      return;
    }
  } else {
    result = ui::RunMainWindow(MainWindowOptionsFor(context));
  }
  TheInstallLog().Write("Main window result=%d", result);
  if (result < 0) {
    TheInstallLog().Write("Main window could not be made: the installation runs without it");
    RunMainWindowHeadless(context);
  }
}

// The services the installer talks to, by key: compiled defaults, then the
// machine's override (HKLM\SOFTWARE\halvane\Zentrel\Services, for staging
// and tests), then the channel's section services of installconfig.ini. An
// empty or missing value leaves what was there.
using ServiceSetter = void (*)(std::u16string_view);
struct ServiceKey {
  const char16_t* name;
  ServiceSetter set;
};
const ServiceKey kServiceKeys[] = {
    {u"config", engine::SetConfigServerBase},
    {u"collector", telemetry::SetCollectorBase},
    {u"cityid", telemetry::SetCityIdBase},
    {u"cityinfo", telemetry::SetCityInfoEndpoints},
    // The host pinged after a package download timed out.
    {u"probe", engine::SetNetworkProbeHost},
    // The software-SEM service, the app store's service, the soft details.
    {u"sem", engine::SetSemServiceBase},
    {u"store", engine::SetStoreServiceBase},
    {u"softdetail", engine::SetSoftDetailBase},
    // The channel images (banner of the packet's own look).
    {u"image", engine::SetChannelImageBase},
    // The update description's server (HTTPS only; another scheme is ignored
    // by the check).
    {u"update", engine::SetUpdateServerBase},
};

template <typename Lookup>
void ApplyServices(Lookup lookup) {
  for (const ServiceKey& key : kServiceKeys) {
    const std::u16string value = lookup(key.name);
    if (!value.empty()) key.set(value);
  }
}

// The machine's override: string values named like the keys of section
// services, in the 32-bit view of the registry on every build.
void ApplyMachineServices() {
  platform::RegKey key;
  if (key.Open(platform::RegRoot::LocalMachine, kServicesOverrideKey, platform::RegView::Key32) !=
      0)
    return;
  ApplyServices([&key](const char16_t* name) {
    std::u16string value;
    return key.ReadString(name, value) == 0 ? value : std::u16string();
  });
}

void ApplyChannelServices(const cf::ini::KIniWrapper& ini) {
  ApplyServices([&ini](const char16_t* name) { return ini.GetValue(u"services", name); });
}

// The channel's services from installconfig.ini of the packet, read in
// memory before the first request goes out, so that the update check and the
// conversion stages go where every later request of the channel goes.
// Nothing is written or logged here; the packet is unpacked to disk later as
// before.
void ApplyPacketServices(const PacketEntry& packet) {
  if (packet.data == nullptr) return;
  auto* extract = new C7zExtractImpl();
  if (extract->ExtractToMemory(packet.data, packet.size) == 0) {
    const auto folder = extract->memory_tree().find(u"install_res");
    if (folder != extract->memory_tree().end()) {
      for (const auto& file : folder->second) {
        if (!cf::text::EqualsIgnoreCase(file->path, u"install_res\\installconfig.ini")) continue;
        std::string bytes;
        for (const std::string& chunk : file->chunks) bytes += chunk;
        cf::ini::KIniWrapper ini;
        ini.LoadBytes(bytes);
        ApplyChannelServices(ini);
      }
    }
  }
  extract->Release();
}

// Where the services are, before anything is sent (the update check, the
// conversion stages): the machine's override, then the channel's section
// from the packet of the own executable.
void ApplyServices() {
  ApplyMachineServices();
  platform::MappedFile own_image;
  if (own_image.Open(platform::ExecutablePath()) != 0) return;
  ImageView image{own_image.bytes()};
  if (image.file.empty() || !LocatePacket(image)) return;
  ApplyPacketServices(GetPacketEntry(image, 0));
}

}  // namespace

int AddFirewallException() {
  return platform::FirewallAuthorise(platform::ExecutablePath(), kFirewallName);
}

int RemoveFirewallException() { return platform::FirewallRevoke(platform::ExecutablePath()); }

void MainRun(std::u16string_view command_line) {
  RunContext& context = TheRunContext();
  const std::u16string own_path = platform::ExecutablePath();

  // 1. Channel from the command line or the own file name.
  const bool channel_given = ApplyCommandLine(command_line, own_path, context);

  // The packet in the own executable, unpacked in step 5. (The channel's
  // services were read from it before the update check.)
  platform::MappedFile own_image;
  const int map_error = own_image.Open(own_path);
  ImageView image{own_image.bytes()};
  PacketEntry packet;
  if (!image.file.empty() && LocatePacket(image))
    packet = GetPacketEntry(image, 0);
  else
    image.packet_missing = true;

  // 2. The conversion click identifier of this download, with its stage
  // reports.
  telemetry::ConversionCheck(context.clickId);

  // 3-4. Working folder and log.
  context.WorkingFolder = ChooseWorkingFolder();
  InstallLog& log = TheInstallLog();
  log.Start(platform::TempFolder() + u"zent.log");
  // The transfer engine's and the UI framework's lines (UTF-8) go to the
  // same log.
  const auto to_log = [](const std::string& line) {
    TheInstallLog().Write(cf::text::FromUtf8(line));
  };
  net::SetLogSink(to_log);
  uifw::SetLogSink(to_log);
  // Request URLs pass through the installed product's domain library, which
  // is only ever loaded from the product's own folder.
  std::u16string product_folder;
  app::GetVorelFolder(product_folder);
  net::LoadDomainTransfer(product_folder);
  log.Write("MainRun cid=%d tid=%d kid=%d scene=%d silent=%d", context.channel.companyId,
            context.channel.trynoId, context.channel.kid, context.channel.scene,
            context.silent ? 1 : 0);
  log.Write("WorkingFolder %ls", context.WorkingFolder.c_str());
  log.Write("ConversionCheck clickId:%d", context.clickId.empty() ? 0 : 1);

  // 5. The packet in the own executable, unpacked into the working folder.
  // Entry 0 must lie inside the file and match its CRC; without it the run
  // goes on with the built-in resources.
  //
  // An "install_res" already in the working folder was left by an earlier
  // run that did not get to its teardown (or whose deletion waits for a
  // restart). It may come from another channel's packet, so it goes before
  // this run unpacks its own, and only what this run unpacked is read.
  const std::u16string resources = context.WorkingFolder + u"install_res";
  if (platform::GetAttributes(resources) != platform::kInvalidAttributes) {
    const bool removed = platform::DeleteTree(resources);
    log.Write("Leftover install_res removed:%d", removed ? 1 : 0);
  }
  LogMapFailure(own_image, map_error, own_path);
  log.Write("GetPacketData %d", 0);
  log.Write("GetPacketData return:%d", packet.data != nullptr ? 1 : 0);
  bool extracted = false;
  if (packet.data != nullptr) {
    // Entry 0 is a 7z archive holding the folder "install_res"; it is
    // unpacked from memory into the working folder.
    log.Write("Extract...");
    auto* extract = new C7zExtractImpl();
    extracted = extract->ExtractToDir(packet.data, packet.size, context.WorkingFolder) == 0;
    extract->Release();
    log.Write("Extract return:%d", extracted ? 1 : 0);
  }

  // 6. installconfig.ini from the packet, when this run unpacked it.
  InstallConfig& config = TheInstallConfig();
  const bool config_loaded = extracted && config.Load(resources + u"\\installconfig.ini");

  // 7-8. Soft id from the file name, else from the configuration.
  context.softId = SoftIdFromFileName(own_path);
  context.softIdFromConfig = false;
  if (!context.softId.empty()) {
    config.SetSoftId(context.softId);
  } else if (config_loaded) {
    context.softId = config.SoftId();
    context.softIdFromConfig = !context.softId.empty();
  }
  if (!context.softId.empty()) {
    const bool found = engine::LookupSoftDetail(context.softId);
    log.Write("SoftDetail softid=%ls found=%d", context.softId.c_str(), found ? 1 : 0);
  }

  // 9. The channel of the packet when neither the command line nor the file
  // name gave one.
  if (!channel_given && config_loaded) {
    ChannelIdentity identity = context.channel;
    if (ParseChannelString(config.GetString(u"install", u"ID"), identity))
      context.channel = identity;
    context.source = config.GetInstallInt(u"source", 0);
    if (IsRestartQueued()) context.channel.scene = 1;
    context.recommendPopClickText = config.GetString(u"install", u"RecommendPopChickText");
  }
  FillReportIdentity(context);
  log.Write("Channel cid=%d tid=%d kid=%d scene=%d sd=%d source=%d config=%d softid=%ls%s",
            context.channel.companyId, context.channel.trynoId, context.channel.kid,
            context.channel.scene, context.channel.sysDoctorId, context.source,
            config_loaded ? 1 : 0, context.softId.c_str(),
            context.softIdFromConfig ? " (config)" : "");

  // 10-11. The window, unless a driver-product channel has nothing to show.
  if (context.source == 4 && context.softId.empty()) {
    log.Write("source=4 without soft id: nothing to show");
  } else {
    // The channel image decides whether the packet's own look may be used.
    const bool channel_image_ok =
        engine::FetchChannelImage(context, context.channel.trynoId, resources);
    log.Write("FetchChannelImage return:%d", channel_image_ok ? 1 : 0);
    const bool packet_ui = uifw::ChooseUiResources(resources, channel_image_ok && extracted) ==
                           uifw::UiResourceSet::Packet;
    const int tables =
        uifw::LoadUiTables(packet_ui ? uifw::UiResourceSet::Packet : uifw::UiResourceSet::BuiltIn);
    log.Write("UI resources: %s, %d of 3 tables loaded",
              packet_ui ? "packet 6000-6002" : "built-in 10000-10002", tables);
    // Whether anyone can see the windows: asked once for the run.
    const bool windows = g_presentation == Presentation::kWindows && !UnattendedMachine();
    if (!ui::CheckScene5SoftInfo(context.source, windows)) {
      log.Write(u"获取软件信息失败：icon");
    } else if (IsRestartPending()) {
      log.Write("KNeedReboot: restart pending, nothing to install");
      if (!context.silent) {
        log.Write("KNeedReboot: restart notice");
        if (windows) ui::ShowRestartNotice(0, false);
      }
    } else {
      RunInstallerWindow(context, windows);
    }
  }

  // 12. Teardown.
  own_image.Close();
  log.Write("MainRun end");
  net::UnloadDomainTransfer();
  net::SetLogSink(nullptr);
  uifw::SetLogSink(nullptr);
  log.Stop();
  RemoveWorkingFolder(resources);
}

void SetPresentation(Presentation presentation) { g_presentation = presentation; }

int ZentrelMain(std::u16string_view command_line) {
  // Libraries the installer loads by name come from the system folder only,
  // never from the folder it was downloaded to.
  platform::RestrictLibrarySearch();
  const SwitchTable switches = ParseSwitches(command_line);
  const bool update_relaunch = HasSwitch(switches, u"update");

  platform::NamedSection marker;
  if (!update_relaunch) {
    // A marker that cannot be made never blocks the run; one that exists
    // means another installer is running.
    if (marker.Create(kInstanceMarkerName, 4) == 0 && marker.already_existed()) return 0;
    // A newer build of the installer, when the update service offers one
    // for this machine, takes over with this command line plus -update:0.
    ApplyServices();
    engine::UpdateChecker& updater = engine::UpdateChecker::Instance();
    if (updater.CheckForUpdate() == 1 && updater.StartUpdatedBuild(command_line)) {
      marker.Release();
      return 0;
    }
  }

  // The window toolkit arrives with the user interface.
  Zentrel::KDumpMgr::Instance().InstallCrashFilter(static_cast<uint32_t>(
      engine::OsVersionKind(platform::ReportedWindowsVersion(), engine::TrueVersionForCode())));
  AddFirewallException();
  // A relaunched update skipped the check above, which read the services.
  if (update_relaunch) ApplyServices();
  MainRun(command_line);
  RemoveFirewallException();
  marker.Release();
  return 0;
}

}  // namespace app

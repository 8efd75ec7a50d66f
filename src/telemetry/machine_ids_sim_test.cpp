// Machine identifiers on simulated machines: the hardware they are made of,
// how they are kept in the registry, and what failures leave.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "net/md5.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "support/json.h"
#include "support/sim/machine_builder.h"
#include "telemetry/machine_ids.h"

namespace telemetry {
namespace {

using cf::text::FromUtf8;
using cf::text::ToUtf8;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;
using testsupport::ParseJson;
using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

TestMachine MachineWithHardware(const std::string& hardware_json) {
  return TestMachine(MachineBuilder().Set("hardware", ParseJson(hardware_json)));
}

RegValue Stored(const char16_t* key, std::u16string_view name) {
  RegKey k;
  RegValue v;
  if (k.Open(RegRoot::ClassesRoot, key) == 0) k.QueryValue(name, v);
  return v;
}

void DeleteIdentifiers() {
  for (const char16_t* key : {kIdexKey, kDidKey}) {
    RegKey k;
    if (k.Open(RegRoot::ClassesRoot, key, platform::RegView::Default, platform::kKeyAllAccess) != 0)
      continue;
    k.DeleteValue(u"idex");
    k.DeleteValue(u"idno");
    k.DeleteValue(u"did");
  }
}

bool IsHex32(const std::u16string& s, bool upper) {
  if (s.size() != 32) return false;
  for (char16_t c : s) {
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = upper ? (c >= u'A' && c <= u'F') : (c >= u'a' && c <= u'f');
    if (!digit && !letter) return false;
  }
  return true;
}

std::u16string Md5Upper(const std::string& bytes) {
  net::KMD5 md5;
  uint8_t out[16];
  md5.HashBuffer(bytes.data(), bytes.size(), out);
  return FromUtf8(net::Md5HexUpper(md5.digest()));
}

// The did of the fixture machines, computed apart from this code: the MD5
// (md5sum) of the concatenated values in the machine's code page.
TEST(MachineIds, DidOfFixtureMachines) {
  struct Case {
    const char* machine;
    const char16_t* cpu;
    const char16_t* disk;
    const char16_t* board;
    const char16_t* mac;
    const char16_t* sound;
    const char16_t* did;
  } cases[] = {
      // A SATA disk answers SMART and wins over the NVMe disk that only
      // answers the storage query; the PCI adapter comes before the USB one.
      {"win10-x64", u"BFEBFBFF000906EA", u"ST1000DM010-2EP102", u"/7XK2QH2/CNWS20012300AB/",
       u"3C7C3F1A2B4C", u"Realtek High Definition Audio", u"E9047F0F8D0CABC0B417B1DD0B450FEE"},
      // The sound caption goes into the digest as GBK bytes.
      {"win7-x86", u"BFEBFBFF000306A9", u"WDC WD5000AAKX-08U6AA0", u"MB-1A2B3C4D5E",
       u"14DAE9123456", u"High Definition Audio \u8bbe\u5907", u"392E3016633F41E56EA8F356A1F1E92D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    TestMachine machine = TestMachine::FromFixture(c.machine);
    EXPECT_EQ(CpuId(), c.cpu);
    EXPECT_EQ(DiskModel(), c.disk);
    EXPECT_EQ(BoardSerial(), c.board);
    EXPECT_EQ(AdapterMac(), c.mac);
    EXPECT_EQ(SoundCaption(), c.sound);
    EXPECT_EQ(ComputeDid(), c.did);

    // Stored on first use, read back afterwards, and the same again when
    // the stored value is gone.
    EXPECT_EQ(LoadDid(), c.did);
    EXPECT_EQ(Stored(kDidKey, u"did"), RegValue::Sz(c.did));
    DeleteIdentifiers();
    EXPECT_EQ(LoadDid(), c.did);
  }
}

TEST(MachineIds, IdexIsMadeOnceKeptAndDiffersAfterDeletion) {
  TestMachine machine = TestMachine::FromFixture("win10-x64");
  const std::u16string first = LoadIdex();
  EXPECT_TRUE(IsHex32(first, true)) << ToUtf8(first);
  // Stored as made, in lower case, with idno beside it.
  EXPECT_EQ(Stored(kIdexKey, u"idex"), RegValue::Sz(cf::text::ToLower(first)));
  EXPECT_EQ(Stored(kIdexKey, u"idno"), RegValue::Sz(u"1"));
  EXPECT_EQ(LoadIdex(), first);
  const std::u16string did = LoadDid();

  DeleteIdentifiers();
  const std::u16string second = LoadIdex();
  EXPECT_TRUE(IsHex32(second, true));
  EXPECT_NE(second, first);
  EXPECT_EQ(LoadDid(), did);

  EXPECT_TRUE(IsHex32(GenerateIdex(), false));
  EXPECT_NE(GenerateIdex(), GenerateIdex());
}

TEST(MachineIds, StoredValuesAreReturnedAsStored) {
  TestMachine machine = TestMachine::FromFixture("win10-x64");
  {
    RegKey k;
    ASSERT_EQ(k.Create(RegRoot::ClassesRoot, kIdexKey), 0);
    // An expandable string is read like a plain one.
    ASSERT_EQ(k.SetValue(u"idex", RegValue::ExpandSz(u"0123456789abcdef0123456789abcdef")), 0);
    RegKey d;
    ASSERT_EQ(d.Create(RegRoot::ClassesRoot, kDidKey), 0);
    ASSERT_EQ(d.SetValue(u"did", RegValue::Sz(u"not-a-digest")), 0);
  }
  EXPECT_EQ(LoadIdex(), u"0123456789ABCDEF0123456789ABCDEF");
  // Rewritten unchanged (as REG_SZ), and idno set.
  EXPECT_EQ(Stored(kIdexKey, u"idex"), RegValue::Sz(u"0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(Stored(kIdexKey, u"idno"), RegValue::Sz(u"1"));
  EXPECT_EQ(LoadDid(), u"not-a-digest");
}

TEST(MachineIds, CpuIdFormatsEdxThenEax) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {R"({"cpuid": {"eax": "000906EA", "edx": "BFEBFBFF"}})", u"BFEBFBFF000906EA"},
      {R"({"cpuid": {"eax": "6fb", "edx": "0"}})", u"00000000000006FB"},
      {R"({})", u"NONECPU"},  // a processor that does not answer
  };
  for (const auto& [hardware, expected] : cases) {
    TestMachine machine = MachineWithHardware(hardware);
    EXPECT_EQ(CpuId(), expected) << hardware;
  }
}

// Which drive's model the disk value takes: the first query in the order
// SMART, miniport, storage property, shared SMART that has a drive with a
// serial number; the last answering drive for the IDENTIFY queries, the
// first with a serial number for the storage query.
TEST(MachineIds, DiskModelFromTheFirstQueryThatFindsASerial) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {R"([])", u"NOHARDDISK"},
      {R"([{"model": "M1", "serial": "S1", "queries": []}])", u"NOHARDDISK"},
      {R"([{"model": "M1", "serial": "", "queries": ["smart", "storage"]}])", u"NOHARDDISK"},
      {R"([{"model": "M1", "serial": "S1", "queries": ["storage"]},
           {"model": "M2", "serial": "S2", "queries": ["smart"]}])",
       u"M2"},
      {R"([{"model": "M1", "serial": "S1", "queries": ["smart"]},
           {"model": "M2", "serial": "S2", "queries": ["smart"]}])",
       u"M2"},
      // The last answering drive overwrites the model even without a serial.
      {R"([{"model": "M1", "serial": "S1", "queries": ["smart"]},
           {"model": "M2", "serial": "", "queries": ["smart"]}])",
       u"M2"},
      {R"([{"model": "M1", "serial": "", "queries": ["smart"]},
           {"model": "M2", "serial": "S2", "queries": ["storage"]}])",
       u"M2"},
      {R"([{"model": "M1", "serial": "S1", "queries": ["scsi"]},
           {"model": "M2", "serial": "S2", "queries": ["smart_shared"]}])",
       u"M1"},
      {R"([{"model": "M1", "serial": "S1", "queries": ["smart_shared"]}])", u"M1"},
      {R"([{"model": "M1", "storage_serial": "  ", "queries": ["storage"]},
           {"model": "M2", "storage_serial": "S2", "queries": ["storage"]},
           {"model": "M3", "storage_serial": "S3", "queries": ["storage"]}])",
       u"M2"},
      // Leading blanks stay, trailing ones go; all 40 characters are kept.
      {R"([{"model": " WDC WD10EZEX   ", "serial": "     WD-WCC6Y1234567"}])", u" WDC WD10EZEX"},
      {R"([{"model": "0123456789012345678901234567890123456789", "serial": "S"}])",
       u"0123456789012345678901234567890123456789"},
  };
  for (const auto& [disks, expected] : cases) {
    TestMachine machine = MachineWithHardware(std::string(R"({"disks": )") + disks + "}");
    EXPECT_EQ(DiskModel(), expected) << disks;
  }
}

TEST(MachineIds, IdentifyTextTakesTheHighByteFirst) {
  std::vector<uint8_t> identify(512, 0);
  const char serial[] = "iHhg ";  // words 10-12 as the drive sends them: "Hi", "gh", " "
  std::copy(serial, serial + 5, identify.begin() + 20);
  identify[25] = ' ';
  EXPECT_EQ(detail::IdentifyText(identify, 10, 19), "High");
  // A zero byte ends the text; words past the data give nothing.
  identify[54] = 'B';
  identify[55] = 'A';
  identify[57] = 'C';
  EXPECT_EQ(detail::IdentifyText(identify, 27, 46), "ABC");
  EXPECT_EQ(detail::IdentifyText(std::vector<uint8_t>(30, 'x'), 10, 19), "xxxxxxxxxx");
}

TEST(MachineIds, WmiDiskSerials) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      // 40 hexadecimal digits: decoded, then swapped.
      {u"2020202057202d44435732435645314e33323534", u"WD-WCC2EVN12345"},
      {u"2020202057202D44435732435645314E33323534", u"WD-WCC2EVN12345"},
      {u"            ZN1A2B3C", u"NZA1B2C3"},
      {u"0025_3854_91B2_C6E1.", u"00523_58_4192BC_E6.1"},
      // Not hexadecimal or not 40 digits: only swapped.
      {u"2020202057202d4443573243564531 e33323534", u"020202027502d24434752334655413e33235343"},
      {u"202020205720", u"020202027502"},
      {u"ABC", u"BAC"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(detail::DiskSerialFromWmi(in), out) << ToUtf8(in);
}

TEST(MachineIds, FixedWmiQueries) {
  struct Case {
    const char* machine;
    int index;
    std::vector<std::u16string> values;
  } cases[] = {
      // Permanent addresses of PCI and USB adapters; ROOT adapters are not asked.
      {"win10-x64", 0, {u"3C7C3F1A2B4C", u"00E04C6801A2"}},
      // Fixed disks only.
      {"win10-x64", 1, {u"00523_58_4192BC_E6.1", u"NZA1B2C3"}},
      {"win7-x86", 1, {u"WD-WCC2EVN12345"}},
      {"win10-x64", 2, {u"/7XK2QH2/CNWS20012300AB/"}},
      {"win7-x86", 2, {u"MB-1A2B3C4D5E"}},
      {"win10-x64", 3, {u"BFEBFBFF000906EA"}},
      {"win7-x86", 4, {u"SystemSerialNumber"}},
      {"win7-x86", 5, {u"P8H61-MLX3R2.0"}},
      // Adapters with a MAC address that are not under ROOT, colons removed.
      {"win10-x64", 6, {u"3C7C3F1A2B4C", u"00E04C6801A2"}},
      {"win7-x86", 6, {u"14DAE9123456"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " query " + std::to_string(c.index));
    TestMachine machine = TestMachine::FromFixture(c.machine);
    std::u16string out[8];
    const int n = WmiQuery(c.index, out, 8);
    ASSERT_EQ(n, static_cast<int>(c.values.size()));
    EXPECT_EQ(std::vector<std::u16string>(out, out + n), c.values);
  }

  TestMachine machine = TestMachine::FromFixture("win10-x64");
  std::u16string out[2];
  EXPECT_EQ(WmiQuery(0, out, 1), 1);  // stops at max_count
  EXPECT_EQ(out[0], u"3C7C3F1A2B4C");
  EXPECT_EQ(out[1], u"");
  EXPECT_EQ(WmiQuery(-1, out, 2), kWmiBadIndex);
  EXPECT_EQ(WmiQuery(7, out, 2), kWmiBadIndex);
}

TEST(MachineIds, WmiValuesAreCutAt127Characters) {
  const std::string long_serial(100, 'A');
  TestMachine machine = MachineWithHardware(R"({"wmi": {"Win32_BaseBoard": [
      {"SerialNumber": ")" + long_serial + " " +
                                            long_serial + R"(", "Product": "  "}]}})");
  EXPECT_EQ(BoardSerial(), std::u16string(127, u'A'));
  // A product of blanks only is empty after processing: the fallback.
  EXPECT_EQ(BoardProduct(), u"NOMAINBOARDPRODUCT");
}

TEST(MachineIds, WmiFailuresGiveTheFallbacks) {
  const std::pair<const char*, int> cases[] = {
      {"com", -2}, {"connect", 255}, {"security", 254}, {"query", 253}};
  for (const auto& [failure, code] : cases) {
    SCOPED_TRACE(failure);
    TestMachine machine =
        MachineWithHardware(std::string(R"({"cpuid": {"eax": "000906EA", "edx": "BFEBFBFF"},
                        "disks": [{"model": "ST1000DM010-2EP102", "serial": "ZN1A2B3C"}],
                        "wmi_failure": ")") +
                            failure + R"(",
                        "wmi": {"Win32_BaseBoard": [{"SerialNumber": "X", "Product": "Y"}]}})");
    std::u16string out[1];
    EXPECT_EQ(WmiQuery(2, out, 1), code);
    EXPECT_EQ(BoardSerial(), u"NOMAINBOARD");
    EXPECT_EQ(BoardSerial(kNoMainboardSn), u"NOMAINBOARDSN");
    EXPECT_EQ(BoardProduct(), u"NOMAINBOARDPRODUCT");
    EXPECT_EQ(AdapterMac(), u"NOMAC");
    EXPECT_EQ(SoundCaption(), u"");
    EXPECT_EQ(ComputeDid(), Md5Upper("BFEBFBFF000906EAST1000DM010-2EP102NOMAINBOARDNOMAC"));
  }
}

TEST(MachineIds, AdaptersWithoutPermanentAddressGiveNoMac) {
  const char* cases[] = {
      // No adapters at all.
      R"({"wmi": {}})",
      // Adapters whose driver does not answer, or under ROOT.
      R"({"wmi": {"Win32_NetworkAdapter": [
           {"PNPDeviceID": "PCI\\VEN_10EC&DEV_8168\\4&1", "MACAddress": "00:11:22:33:44:55"},
           {"PNPDeviceID": "ROOT\\NET\\0000", "MACAddress": "00:11:22:33:44:66"}]},
         "permanent_addresses": {"ROOT\\NET\\0000": "001122334466"}})",
  };
  for (const char* hardware : cases) {
    TestMachine machine = MachineWithHardware(hardware);
    EXPECT_EQ(AdapterMac(), u"NOMAC") << hardware;
    EXPECT_EQ(ComputeDid(), Md5Upper("NONECPUNOHARDDISKNOMAINBOARDNOMAC")) << hardware;
  }
}

TEST(MachineIds, AdapterInterfacePath) {
  EXPECT_EQ(detail::AdapterInterfacePath(u"PCI\\VEN_8086&DEV_15BC\\3&11583659&0&FE"),
            u"\\\\.\\PCI#VEN_8086&DEV_15BC#3&11583659&0&FE#{ad498944-762f-11d0-8dcb-00c04fc3358c}");
}

}  // namespace
}  // namespace telemetry

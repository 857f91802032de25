// The port table and the opening of keying devices.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"
#include "platform/serial/ports.h"

namespace zum::test {
namespace {

TEST(Ports, TableWithEnvironmentOverrides) {
  HeadlessMachine m;
  EXPECT_EQ(serialPortPath(m, 1), "/dev/ttyS0");
  EXPECT_EQ(serialPortPath(m, 4), "/dev/ttyS3");
  EXPECT_EQ(printerPortPath(m, 3), "/dev/parport2");
  EXPECT_EQ(serialPortPath(m, 5), "");
  EXPECT_EQ(printerPortPath(m, 0), "");
  m.setEnv("ZUM_COM2", "/dev/ttyUSB0");
  m.setEnv("ZUM_LPT1", "/dev/parport7");
  EXPECT_EQ(serialPortPath(m, 2), "/dev/ttyUSB0");
  EXPECT_EQ(printerPortPath(m, 1), "/dev/parport7");
  EXPECT_TRUE(isParallelDevicePath("/dev/parport0"));
  EXPECT_FALSE(isParallelDevicePath("/dev/ttyUSB0"));
}

TEST(Ports, DevicesThatCannotKeyAreRefused) {
  TempDir d;
  d.write("plain", "");
  std::string error;
  EXPECT_EQ(openPortDevice((d.path() / "missing").string(), false, error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  // A plain file has no modem lines and no parallel port behind it.
  EXPECT_EQ(openPortDevice((d.path() / "plain").string(), false, error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(openPortDevice((d.path() / "plain").string(), true, error), nullptr);
  EXPECT_FALSE(portDeviceExists((d.path() / "missing").string()));
  EXPECT_TRUE(portDeviceExists((d.path() / "plain").string()));
}

TEST(Ports, LineLogAppendsEveryRegisterWrite) {
  TempDir d;
  std::string error;
  auto p = openPortLineLog((d.path() / "lines.log").string(), error);
  ASSERT_NE(p, nullptr);
  p->writeControl(0x03);
  p->writeData(0x08);
  p->writeControl(0x00);
  EXPECT_EQ(p->readData(), 0x08);
  std::istringstream in(d.read("lines.log"));
  std::vector<std::string> regs, values;
  long long t = 0, last = 0;
  std::string reg, value;
  while (in >> t >> reg >> value) {
    EXPECT_GE(t, last);
    last = t;
    regs.push_back(reg);
    values.push_back(value);
  }
  EXPECT_EQ(regs, (std::vector<std::string>{"control", "data", "control"}));
  EXPECT_EQ(values, (std::vector<std::string>{"03", "08", "00"}));
  EXPECT_EQ(openPortLineLog((d.path() / "no" / "such").string(), error), nullptr);
}

TEST(Ports, RecorderKeepsRegistersAndEdges) {
  std::int64_t t = 0;
  PortRecorder r([&] { return t; });
  r.writeControl(0x01);
  t = 5;
  r.writeControl(0x03);  // RTS only: no key edge
  t = 9;
  r.writeControl(0x02);
  r.writeData(0x08);
  auto e = r.keyEdges();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[0].down);
  EXPECT_EQ(e[1].when, 9);
  EXPECT_EQ(r.readControl(), 0x02);
  EXPECT_EQ(r.readData(), 0x08);
  EXPECT_EQ(r.readStatus(), 0xFF);
}

}  // namespace
}  // namespace zum::test

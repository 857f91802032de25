// The port table and the opening of keying devices.
#include <gtest/gtest.h>

#include "harness.h"
#include "platform/ports.h"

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

// The module's entry points, factory and class description, read as a
// host reads them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "tests/vst3/Vst3TestSupport.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

// The 16 class-id bytes the factory must report. They are compared with memcmp in both class
// records and altered by one bit to make an unknown id.
constexpr std::array<uint8_t, 16> kClassId = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                              0x51, 0x76, 0x65, 0x6C, 0x54, 0x41, 0x52, 0x4E};

// Loads the bundle the way a host does and checks that its three entry points resolve by name.
TEST(Vst3Factory, ModuleLoadsAndExportsOnlyItsEntryPoints) {
  vst3host::Vst3Module& module = Vst3Bundle();
  ASSERT_TRUE(module.Loaded()) << module.Error();
  EXPECT_NE(module.Symbol("GetPluginFactory"), nullptr);
  EXPECT_NE(module.Symbol("ModuleEntry"), nullptr);
  EXPECT_NE(module.Symbol("ModuleExit"), nullptr);
  // The instrument's own code stays inside the module.
  EXPECT_EQ(module.Symbol("_ZN4tarn8MakePlugERKNS_12InstanceInfoE"), nullptr);
}

TEST(Vst3Factory, SecondCallGivesTheSameFactoryWithOneMoreReference) {
  using FactoryFunction = IPluginFactory* (*)();
  // Fetches the entry point directly, bypassing the bundle's own factory pointer, so the two paths
  // can be compared.
  auto getFactory = reinterpret_cast<FactoryFunction>(Vst3Bundle().Symbol("GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  IPluginFactory* first = Vst3Bundle().Factory();
  // addRef returns the new count, so subtracting one gives the count before this test; the release
  // right after puts it back.
  const uint32 before = first->addRef() - 1;
  first->release();
  IPluginFactory* second = getFactory();
  EXPECT_EQ(second, first);
  // The direct call added one reference and this addRef another. If before was 3, getFactory made
  // it 4 and addRef returns 5. The two releases restore the starting count.
  EXPECT_EQ(second->addRef(), before + 2);
  second->release();
  second->release();
  // The factory offers a single class.
  EXPECT_EQ(first->countClasses(), 1);
}

TEST(Vst3Factory, ModuleExitFailsWhenCalledMoreOftenThanModuleEntry) {
  using EntryFunction = bool (*)(void*);
  using ExitFunction = bool (*)();
  auto entry = reinterpret_cast<EntryFunction>(Vst3Bundle().Symbol("ModuleEntry"));
  auto exitModule = reinterpret_cast<ExitFunction>(Vst3Bundle().Symbol("ModuleExit"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exitModule, nullptr);
  // The test host entered once; one more pair balances out, and two exits
  // then leave the count at zero and fail.
  EXPECT_TRUE(entry(nullptr));
  EXPECT_TRUE(exitModule());
  EXPECT_TRUE(exitModule());
  EXPECT_FALSE(exitModule());
  EXPECT_TRUE(entry(nullptr));  // the test host's own use again
}

TEST(Vst3Factory, FactoryInformationNamesTheMakerAndTheUnicodeFlag) {
  PFactoryInfo info{};
  ASSERT_EQ(Vst3Bundle().Factory()->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Qvel");
  EXPECT_STREQ(info.url, "https://www.quorvel.com");
  EXPECT_STREQ(info.email, "support@quorvel.com");
  EXPECT_EQ(info.flags, 16);
}

TEST(Vst3Factory, ClassIdIsTheTypedBytes) {
  PClassInfo info{};
  ASSERT_EQ(Vst3Bundle().Factory()->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId.data(), 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Tarnwick");
  // Only index 0 exists, so index 1 must be refused.
  EXPECT_NE(Vst3Bundle().Factory()->getClassInfo(1, &info), kResultOk);
}

// Every field of the extended class record, in all three forms.
TEST(Vst3Factory, ExtendedClassInformation) {
  void* obj = nullptr;
  // queryInterface hands back a counted reference, which is released at the end of the test.
  ASSERT_EQ(Vst3Bundle().Factory()->queryInterface(IPluginFactory3::iid, &obj), kResultOk);
  auto* factory3 = static_cast<IPluginFactory3*>(obj);

  PClassInfo2 info{};
  ASSERT_EQ(factory3->getClassInfo2(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassId.data(), 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Tarnwick");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Instrument|Synth");
  EXPECT_STREQ(info.vendor, "");
  EXPECT_STREQ(info.version, "1.0.0");
  EXPECT_STREQ(info.sdkVersion, "VST 3.8.0");
  // Text fields are zero-filled to their width.
  for (std::size_t i = std::strlen(info.name); i < sizeof info.name; ++i) ASSERT_EQ(info.name[i], 0) << i;

  PClassInfoW wide{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(std::memcmp(wide.cid, kClassId.data(), 16), 0);
  // The wide fields are read up to 64 characters and must carry the same text as the narrow
  // record; subCategories is a narrow string in both forms.
  EXPECT_EQ(Ascii(wide.name, 64), "Tarnwick");
  EXPECT_EQ(Ascii(wide.vendor, 64), "");
  EXPECT_EQ(Ascii(wide.version, 64), "1.0.0");
  EXPECT_EQ(Ascii(wide.sdkVersion, 64), "VST 3.8.0");
  EXPECT_STREQ(wide.subCategories, "Instrument|Synth");
  EXPECT_EQ(wide.classFlags, 2u);
  factory3->release();
}

TEST(Vst3Factory, UnknownClassIdCreatesNothing) {
  std::array<uint8_t, 16> other = kClassId;
  // Flipping the lowest bit of the last byte gives an id one bit away from the real one.
  other[15] ^= 1;
  // The out pointer starts non-null, so the check below shows that the failed createInstance
  // writes nullptr into it.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(Vst3Bundle().Factory()->createInstance(reinterpret_cast<FIDString>(other.data()),
                                                    reinterpret_cast<FIDString>(Vst::IComponent::iid.toTUID()), &obj),
            kResultOk);
  EXPECT_EQ(obj, nullptr);
}

// One object answers as component, processor and controller.
TEST(Vst3Factory, OneObjectIsComponentProcessorAndController) {
  Vst3Fixture f;
  ASSERT_TRUE(f->Created());
  EXPECT_EQ(static_cast<FUnknown*>(f->Component()), static_cast<FUnknown*>(f->Query<Vst::IComponent>()));
  TUID controllerId{};
  // Asking for a separate controller class fails because the component itself answers as the
  // controller.
  EXPECT_NE(f->Component()->getControllerClassId(controllerId), kResultOk);
  EXPECT_NE(f->Query<Vst::IUnitInfo>(), nullptr);
  EXPECT_NE(f->Query<Vst::IMidiMapping>(), nullptr);
}

TEST(Vst3Factory, TwoInstancesMadeAtOnceAreTwoObjects) {
  // The module is loaded on this thread first, so the two threads below race only on creating
  // instances.
  Vst3Bundle();
  std::unique_ptr<Vst3Fixture> a;
  std::unique_ptr<Vst3Fixture> b;
  // One instance is built on another thread while this thread builds the second. After the join,
  // both must exist and be different objects.
  std::thread other([&a] { a = std::make_unique<Vst3Fixture>(); });
  b = std::make_unique<Vst3Fixture>();
  other.join();
  ASSERT_TRUE((*a)->Created());
  ASSERT_TRUE((*b)->Created());
  EXPECT_NE((*a)->Component(), (*b)->Component());
}

}  // namespace
}  // namespace tarn::test

// The crash-sweep cases' drive C:: a small built volume kept aside as
// pristine.img, copied afresh over the machine's C: image for every run, so
// that each stop point starts from the same bytes and no journal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ntfs_image.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

class BuiltDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pristine_ = quarn_test::BuildTestVolume(machine_.dir(), "small", 2, {}, "pristine.img");
    ASSERT_FALSE(pristine_.empty());
    image_ = (machine_.dir() / "images" / "c.img").string();
    machine_.WriteIni("[drives]\nC: = " + image_ +
                      "\nQ: = install/\n[windows]\ndirectory = C:\\Windows\\\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
    pristineManifest_ = quarn_test::ManifestOf(pristine_);
  }

  // A fresh copy of the built volume as drive C:, with no journal.
  void FreshImage() {
    std::filesystem::remove(image_ + ".qjournal");
    std::filesystem::copy_file(pristine_, image_, std::filesystem::copy_options::overwrite_existing);
  }

  quarn_test::TestMachine machine_;
  std::string pristine_, image_;
  quarn::ntfs_image::Manifest pristineManifest_;
};

// The image library: named images shared by use count.
#include "img_support.h"

using namespace imgtest;

namespace {

class Library : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    writeArchive(qbd("image.qbd"), {{"title", solid(4, 4, 0x1111)}, {"Other", solid(2, 2, 0x2222)}});
    qImgOpenImagePool(1);
  }
};

TEST_F(Library, SameNameSharesOneImageAndCountsUses) {
  QImage* a = qImgAcquire("title");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(px(a, 0, 0), 0x1111);
  EXPECT_EQ(qImgAcquire("title"), a);
  EXPECT_EQ(qImgLibraryUseCount(a), 2);
  EXPECT_EQ(qImgRelease(a), nullptr);
  EXPECT_EQ(qImgLibraryUseCount(a), 1);
  qImgRelease(a);
  EXPECT_EQ(qImgLibraryUseCount(a), 0);
  // Gone from the library: the next acquire loads a fresh image.
  QImage* again = qImgAcquire("title");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(qImgLibraryUseCount(again), 1);
  qImgRelease(again);
}

TEST_F(Library, NamesDifferingInCaseAreTwoImages) {
  // The archive search is case-blind, the library's names are not.
  QImage* a = qImgAcquire("title");
  QImage* b = qImgAcquire("TITLE");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  qImgRelease(a);
  qImgRelease(b);
}

TEST_F(Library, MissingNamesGiveNull) {
  EXPECT_EQ(qImgAcquire("nothing"), nullptr);
  EXPECT_EQ(qImgAcquire(nullptr), nullptr);
}

TEST_F(Library, ReleasingAnImageNotFromTheLibraryFreesIt) {
  QImage* held = qImgAcquire("other");
  ASSERT_NE(held, nullptr);
  QImage* own = solid(2, 2, 5);
  EXPECT_EQ(qImgRelease(own), nullptr);  // freed at once (the sanitizer build sees a leak otherwise)
  EXPECT_EQ(qImgRelease(qImgGetDefaultImage()), nullptr);
  EXPECT_EQ(px(qImgGetDefaultImage(), 0, 0), 0xF800);
  EXPECT_EQ(qImgLibraryUseCount(held), 1);
  qImgRelease(held);
}

TEST_F(Library, ReleaseWithoutALibraryChangesNothing) {
  qImgLibraryFree();
  QImage* own = solid(1, 1, 7);
  EXPECT_EQ(qImgRelease(own), nullptr);
  EXPECT_EQ(px(own, 0, 0), 7);  // reported, not freed
  qImgFree(own);
}

}  // namespace

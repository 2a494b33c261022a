// What a tree of bins holds, with no toolkit: on every platform.
#include "BinContents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using packdesk::BinContents;
using Bins = std::vector<std::vector<std::u16string>>;

// Drops the mark that BeginWalk returns, so what this walk appends stays.
void Walk(BinContents& contents, const Bins& bins) {
  contents.BeginWalk();
  for (const auto& bin : bins) {
    contents.AppendBin();
    for (const auto& item : bin) contents.AppendItem(item);
  }
}

// Each bin as its number and its items' descriptions.
Bins Read(const BinContents& contents) {
  Bins read;
  for (std::size_t bin = 0; bin < contents.BinCount(); ++bin) {
    const std::string number = std::to_string(contents.BinNumber(bin));
    // Copying char by char into UTF-16 is enough here, since a decimal number has ASCII digits
    // only.
    std::vector<std::u16string> node{u"Bin " + std::u16string(number.begin(), number.end())};
    for (std::size_t item = 0; item < contents.ItemCount(bin); ++item)
      node.push_back(contents.Description(contents.FirstItem(bin) + item));
    read.push_back(node);
  }
  return read;
}

TEST(BinContents, HoldsEachBinsItemsInOrderWithEachDescriptionOnce) {
  BinContents contents;
  // Texts alike in length and at both ends, and one that UTF-8 cannot encode, kept as they came.
  const std::u16string loneSurrogate{u'a', char16_t(0xD800), u'b'};
  Walk(contents, {{u"abcd-one-wxyz", u"b", u"abcd-one-wxyz"}, {}, {u"abcd-two-wxyz", loneSurrogate, u"b"}});
  const Bins expected{{u"Bin 1", u"abcd-one-wxyz", u"b", u"abcd-one-wxyz"},
                      {u"Bin 2"},
                      {u"Bin 3", u"abcd-two-wxyz", loneSurrogate, u"b"}};
  EXPECT_EQ(Read(contents), expected);
  EXPECT_EQ(contents.ItemCount(), 6u);
  // Addresses are compared, not texts: equal descriptions must share one stored string, even
  // across bins. Items count through all bins, so the first bin has 0 to 2, the empty one none and
  // the third 3 to 5; items 1 and 5 are both "b".
  EXPECT_EQ(&contents.Description(0), &contents.Description(2));
  EXPECT_EQ(&contents.Description(1), &contents.Description(5));
  EXPECT_NE(&contents.Description(0), &contents.Description(3));
}

TEST(BinContents, EachWalkNumbersItsBinsFromOneAndADiscardGoesBackToItsMark) {
  BinContents contents;
  Walk(contents, {{u"a"}, {u"b"}});
  // The mark is taken after two bins are in place, so the discard must drop the third bin and "c"
  // but leave "a" and "b".
  const BinContents::Mark mark = contents.BeginWalk();
  contents.AppendBin();
  contents.AppendItem(u"c");
  contents.Discard(mark);
  // A walk without bins adds nothing, and the next one still starts at Bin 1.
  Walk(contents, {});
  Walk(contents, {{u"d"}, {u"a", u"e"}});
  const Bins expected{{u"Bin 1", u"a"}, {u"Bin 2", u"b"}, {u"Bin 1", u"d"}, {u"Bin 2", u"a", u"e"}};
  EXPECT_EQ(Read(contents), expected);
  // The five are a, b, d, a and e; the discarded c no longer counts.
  EXPECT_EQ(contents.ItemCount(), 5u);
}

TEST(BinContents, BinsAppendedBeforeAnyWalkAreNumberedFromTheFirst) {
  BinContents contents;
  contents.AppendBin();
  contents.AppendBin();
  EXPECT_EQ(contents.BinNumber(1), 2u);
}

}  // namespace

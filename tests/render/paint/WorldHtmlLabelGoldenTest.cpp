// A reviewed picture of the world sample whose countries are labelled from an
// HTML field: the name in bold over the population in a smaller size (the
// eight most populous countries of the sample, in millions, census or
// estimate of 2020-2022; the other countries have no label).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PaintFixture.h"
#include "bench/WorldLabels.h"
#include "db/KvtDbFieldType.h"
#include "util/HxWideText.h"

namespace {

// The HTML label of each country that has one, by the sample's name.
const std::map<std::u16string, std::u16string>& PopulationLabels() {
  static const std::map<std::u16string, std::u16string> labels = [] {
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"China", u"1,412"},    {u"India", u"1,380"},    {u"United States of America", u"331"},
        {u"Indonesia", u"270"},  {u"Brazil", u"203"},     {u"Russia", u"147"},
        {u"Canada", u"37"},      {u"Australia", u"25"},
    };
    std::map<std::u16string, std::u16string> m;
    for (const auto& [name, millions] : rows)
      m[name] = u"<b>" + std::u16string(name == std::u16string(u"United States of America") ? u"USA" : name) +
                u"</b><br><font size=9 color=#303030>" + millions + u" million</font>";
    return m;
  }();
  return labels;
}

}  // namespace

TEST(WorldHtmlLabelGolden, NamesInBoldOverThePopulation) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  KvtLayer* layer = project.GetLayer(0, 1);
  ASSERT_NE(layer, nullptr);
  KvtDb* table = layer->GetDb(KIND_POL);
  ASSERT_NE(table, nullptr);
  const int name = table->FindField(u"name");
  ASSERT_GE(name, 0);
  ASSERT_EQ(table->AddFieldNamed(kFtString, u"label", 0, 120), 1);
  const int label = table->FindField(u"label");
  ASSERT_GE(label, 0);
  table->GetField(label)->Html = 1;
  // A country's islands are polygons of their own: the one with the largest box takes the label.
  std::map<std::u16string, std::pair<double, int>> largest;
  for (int record = 1; record <= table->GetRecordCount(); ++record) {
    char16_t text[128] = {};
    table->GetText(name, record, text, 128, 0);
    const _POL* pol = layer->GetPol(record, 1);
    if (!pol || PopulationLabels().find(text) == PopulationLabels().end()) continue;
    const double box = (pol->Box.x2 - pol->Box.x1) * (pol->Box.y2 - pol->Box.y1);
    auto& best = largest[text];
    if (box > best.first) best = {box, record};
  }
  std::map<std::u16string, int> labelled;
  for (const auto& [country, best] : largest) {
    const std::u16string& html = PopulationLabels().at(country);
    ASSERT_EQ(table->SetText(label, best.second, html.c_str()), 1) << HxUtf8FromU16(country);
    char16_t back[128] = {};
    table->GetText(label, best.second, back, 128, 0);
    EXPECT_EQ(std::u16string(back), html);
    ++labelled[country];
  }
  EXPECT_EQ(labelled.size(), PopulationLabels().size());
  LabelCountriesBy(project, u"label");
  PaintPicture picture(768, 384);
  KvtPaint painter;
  ASSERT_TRUE(PaintWholeWorld(painter, picture, project, 768, 384, 180));
  CheckPaintGolden(picture, "world-html-labels.png");
}

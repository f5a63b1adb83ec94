/*
 * Finds the Japanese era and era year of a Gregorian date, and the offset that turns an era year
 * in a text back into a Gregorian year. Both directions search from the newest era to the oldest
 * and stop at the first match, so the order of the rows is part of the logic. EraOfDate takes
 * years from 1861 on from the short table with its letters and start days, and earlier ones from
 * the long table, which holds years and names alone.
 */
#include "db/KvtDbEra.h"

#include "util/HxWideText.h"

#include <iterator>

namespace {

// firstYear counts as year 1 of the era. letter must be upper case, since EraYearOffset raises the
// text's first character before comparing.
struct ModernEra {
  int firstYear;
  int firstMonth;  // the year, month and day from which dates are shown in it
  int firstDay;
  char16_t letter;
  const char16_t* name;
};

// Newest first. Apart from 令和 an era is taken by the year alone: the whole
// of 1989 is 平成1 and the whole of 1926 昭和1.
constexpr ModernEra kModernEras[] = {
    {2019, 5, 1, u'R', u"令和"}, {1989, 1, 1, u'H', u"平成"}, {1926, 1, 1, u'S', u"昭和"},
    {1912, 1, 1, u'T', u"大正"}, {1868, 1, 1, u'M', u"明治"}, {1865, 1, 1, u'K', u"慶応"},
    {1864, 1, 1, u'G', u"元治"}, {1861, 1, 1, u'B', u"文久"},
};
// Must equal firstYear of the last row above; from this year on EraOfDate does not look in
// kEraTable.
constexpr int kFirstModernYear = 1861;

struct HistoricalEra {
  int firstYear;
  const char16_t* name;
};

// In ascending order; 1336-1392 follow the southern court. The last rows
// repeat the modern eras.
constexpr HistoricalEra kEraTable[] = {
    {708, u"和銅"}, {715, u"霊亀"}, {717, u"養老"}, {724, u"神亀"}, {729, u"天平"}, {749, u"天平勝宝"}, {757, u"天平宝字"},
    {765, u"天平神護"}, {767, u"神護景雲"}, {770, u"宝亀"}, {781, u"天応"}, {782, u"延暦"}, {807, u"大同"}, {810, u"弘仁"},
    {824, u"天長"}, {834, u"承和"}, {848, u"嘉祥"}, {851, u"仁寿"}, {854, u"斉衡"}, {857, u"天安"}, {859, u"貞観"},
    {877, u"元慶"}, {885, u"仁和"}, {889, u"寛平"}, {898, u"昌泰"}, {901, u"延喜"}, {923, u"延長"}, {931, u"承平"},
    {938, u"天慶"}, {947, u"天暦"}, {957, u"天徳"}, {961, u"応和"}, {964, u"康保"}, {968, u"安和"}, {970, u"天禄"},
    {973, u"天延"}, {976, u"貞元"}, {978, u"天元"}, {983, u"永観"}, {985, u"寛和"}, {987, u"永延"}, {989, u"永祚"},
    {990, u"正暦"}, {995, u"長徳"}, {999, u"長保"}, {1004, u"寛弘"}, {1012, u"長和"}, {1017, u"寛仁"}, {1021, u"治安"},
    {1024, u"万寿"}, {1028, u"長元"}, {1037, u"長暦"}, {1040, u"長久"}, {1044, u"寛徳"}, {1046, u"永承"}, {1053, u"天喜"},
    {1058, u"康平"}, {1065, u"治暦"}, {1069, u"延久"}, {1074, u"承保"}, {1077, u"承暦"}, {1081, u"永保"}, {1084, u"応徳"},
    {1087, u"寛治"}, {1094, u"嘉保"}, {1096, u"永長"}, {1097, u"承徳"}, {1099, u"康和"}, {1104, u"長治"}, {1106, u"嘉承"},
    {1108, u"天仁"}, {1110, u"天永"}, {1113, u"永久"}, {1118, u"元永"}, {1120, u"保安"}, {1124, u"天治"}, {1126, u"大治"},
    {1131, u"天承"}, {1132, u"長承"}, {1135, u"保延"}, {1141, u"永治"}, {1142, u"康治"}, {1144, u"天養"}, {1145, u"久安"},
    {1151, u"仁平"}, {1154, u"久寿"}, {1156, u"保元"}, {1159, u"平治"}, {1160, u"永暦"}, {1161, u"応保"}, {1163, u"長寛"},
    {1165, u"永万"}, {1166, u"仁安"}, {1169, u"嘉応"}, {1171, u"承安"}, {1175, u"安元"}, {1177, u"治承"}, {1181, u"養和"},
    {1182, u"寿永"}, {1184, u"元暦"}, {1185, u"文治"}, {1190, u"建久"}, {1199, u"正治"}, {1201, u"建仁"}, {1204, u"元久"},
    {1206, u"建永"}, {1207, u"承元"}, {1211, u"建暦"}, {1213, u"建保"}, {1219, u"承久"}, {1222, u"貞応"}, {1224, u"元仁"},
    {1225, u"嘉禄"}, {1227, u"安貞"}, {1229, u"寛喜"}, {1232, u"貞永"}, {1233, u"天福"}, {1234, u"文暦"}, {1235, u"嘉禎"},
    {1238, u"暦仁"}, {1239, u"延応"}, {1240, u"仁治"}, {1243, u"寛元"}, {1247, u"宝治"}, {1249, u"建長"}, {1256, u"康元"},
    {1257, u"正嘉"}, {1259, u"正元"}, {1260, u"文応"}, {1261, u"弘長"}, {1264, u"文永"}, {1275, u"建治"}, {1278, u"弘安"},
    {1288, u"正応"}, {1293, u"永仁"}, {1299, u"正安"}, {1302, u"乾元"}, {1303, u"嘉元"}, {1306, u"徳治"}, {1308, u"延慶"},
    {1311, u"応長"}, {1312, u"正和"}, {1317, u"文保"}, {1319, u"元応"}, {1321, u"元亨"}, {1324, u"正中"}, {1326, u"嘉暦"},
    {1329, u"元徳"}, {1331, u"元弘"}, {1334, u"建武"}, {1336, u"延元"}, {1340, u"興国"}, {1346, u"正平"}, {1370, u"建徳"},
    {1372, u"文中"}, {1375, u"天授"}, {1381, u"弘和"}, {1384, u"元中"}, {1394, u"応永"}, {1428, u"正長"}, {1429, u"永享"},
    {1441, u"嘉吉"}, {1444, u"文安"}, {1449, u"宝徳"}, {1452, u"享徳"}, {1455, u"康正"}, {1457, u"長禄"}, {1460, u"寛正"},
    {1466, u"文正"}, {1467, u"応仁"}, {1469, u"文明"}, {1487, u"長享"}, {1489, u"延徳"}, {1492, u"明応"}, {1501, u"文亀"},
    {1504, u"永正"}, {1521, u"大永"}, {1528, u"享禄"}, {1532, u"天文"}, {1555, u"弘治"}, {1558, u"永禄"}, {1570, u"元亀"},
    {1573, u"天正"}, {1592, u"文禄"}, {1596, u"慶長"}, {1615, u"元和"}, {1624, u"寛永"}, {1644, u"正保"}, {1648, u"慶安"},
    {1652, u"承応"}, {1655, u"明暦"}, {1658, u"万治"}, {1661, u"寛文"}, {1673, u"延宝"}, {1681, u"天和"}, {1684, u"貞享"},
    {1688, u"元禄"}, {1704, u"宝永"}, {1711, u"正徳"}, {1716, u"享保"}, {1736, u"元文"}, {1741, u"寛保"}, {1744, u"延享"},
    {1748, u"寛延"}, {1751, u"宝暦"}, {1764, u"明和"}, {1772, u"安永"}, {1781, u"天明"}, {1789, u"寛政"}, {1801, u"享和"},
    {1804, u"文化"}, {1818, u"文政"}, {1830, u"天保"}, {1844, u"弘化"}, {1848, u"嘉永"}, {1854, u"安政"}, {1860, u"万延"},
    {1861, u"文久"}, {1864, u"元治"}, {1865, u"慶応"}, {1868, u"明治"}, {1912, u"大正"}, {1926, u"昭和"}, {1989, u"平成"},
    {2019, u"令和"},
};
static_assert(std::size(kEraTable) == 225);

// The start day matters only in the era's first year: 2019-04-30 is refused by 令和 and goes on to
// 平成 as year 31.
bool StartsAt(const ModernEra& era, int year, int month, int day) {
  if (year != era.firstYear) return year > era.firstYear;
  return month > era.firstMonth || (month == era.firstMonth && day >= era.firstDay);
}

}  // namespace

void EraOfDate(int year, int month, int day, bool longName, std::u16string& name, int& eraYear) {
  name.clear();
  // Stays so when no era is found, which gives the caller the Gregorian year with an empty name.
  eraYear = year;
  if (year >= kFirstModernYear) {
    for (const ModernEra& era : kModernEras) {
      if (!StartsAt(era, year, month, day)) continue;
      if (longName)
        name = era.name;
      else
        name.assign(1, era.letter);
      eraYear = year - era.firstYear + 1;
      return;
    }
    return;
  }
  // The older eras have no letter, so the short form keeps the Gregorian year before 1861.
  if (!longName) return;
  // The rows ascend, so going backwards first meets the latest era begun before the year: 1700
  // stops at 元禄 (1688) as year 13.
  for (auto row = std::rbegin(kEraTable); row != std::rend(kEraTable); ++row) {
    if (row->firstYear < year) {
      name = row->name;
      eraYear = year - row->firstYear + 1;
      return;
    }
  }
}

// The result is one less than the era's first year, so that adding the era year gives the
// Gregorian one: R6 is 2018 + 6 = 2024. The era must begin the text; a leading blank gives 0.
int EraYearOffset(std::u16string_view text) {
  if (text.empty()) return 0;
  char16_t first = HxToUpperAscii(text[0]);
  for (const ModernEra& era : kModernEras) {
    std::u16string_view name(era.name);
    if (first == era.letter || (text.size() >= 4 && text.substr(0, name.size()) == name)) return era.firstYear - 1;
  }
  // Backwards matters for names too: 天平勝宝 and the other long names that begin with 天平 stand after
  // it and must be tried before it. The modern eras repeated at the end catch texts too short for
  // the loop above, such as 令和6 with its three characters.
  for (auto row = std::rbegin(kEraTable); row != std::rend(kEraTable); ++row) {
    std::u16string_view name(row->name);
    // Asks for at least one character after the name, where the year would stand.
    if (name.size() < text.size() && text.substr(0, name.size()) == name) return row->firstYear - 1;
  }
  return 0;
}

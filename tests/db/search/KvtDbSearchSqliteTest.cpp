// The record search against SQLite: random tables of integers, reals and
// texts loaded into both; the order, equality, prefix, suffix and
// containment modes find the records that SQLite's queries find. Texts hold
// no supplementary characters, so UTF-8 byte order is UTF-16 unit order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "util/HxWideText.h"

namespace {

// Owns an in-memory database that lasts as long as the object. SQLite refuses to close a
// connection with unfinalized statements, so each statement must be finalized before the Oracle
// goes out of scope.
class Oracle {
public:
  Oracle() { sqlite3_open(":memory:", &m_db); }
  ~Oracle() { sqlite3_close(m_db); }
  // A failed ASSERT returns from Exec only; the calling test goes on, marked as failed.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // The row ids where the condition on column c with the key ?1 holds.
  template <typename Bind>
  std::vector<int> Rows(const std::string& where, Bind bind) {
    sqlite3_stmt* st = nullptr;
    // Hits come in ascending record order and the vectors are compared element by element, so the
    // rows need the same order.
    const std::string sql = "SELECT id FROM t WHERE " + where + " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // The caller binds ?1 itself, so the key keeps the type of the column it is compared with.
    bind(st);
    std::vector<int> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* Db() { return m_db; }

private:
  sqlite3* m_db = nullptr;
};

std::u16string RandomText(std::mt19937& rng) {
  static const char16_t kUnits[] = u"abcAB0 _あいアｱ漢字é";
  // Lengths run from 0 to 4, so empty texts occur too.
  const int n = static_cast<int>(rng() % 5);
  std::u16string s;
  // std::size counts the terminating zero of the literal; the - 1 keeps it from being picked.
  for (int i = 0; i < n; ++i) s += kUnits[rng() % (std::size(kUnits) - 1)];
  return s;
}

}  // namespace

TEST(KvtDbSearchSqlite, OrderEqualityAndContainmentAgree) {
  // The fixed seed repeats the same data on each run, while the rounds share one generator and so
  // differ from each other.
  std::mt19937 rng(12345);
  for (int round = 0; round < 4; ++round) {
    KvtDb t;
    ASSERT_TRUE(t.AddFieldNamed(kFtInteger, u"i", 0, 16));
    ASSERT_TRUE(t.AddFieldNamed(kFtReal, u"r", 0, 16));
    ASSERT_TRUE(t.AddFieldNamed(kFtString, u"s", 0, 16));
    const int n = 300;
    ASSERT_EQ(t.SetRecordCount(n), 1);
    Oracle o;
    o.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT)");
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(o.Db(), "INSERT INTO t VALUES(?,?,?,?)", -1, &ins, nullptr), SQLITE_OK);
    for (int r = 1; r <= n; ++r) {
      // Only 41 values for 300 records, so equality finds several records for a typical key.
      const int iv = static_cast<int>(rng() % 41) - 20;
      // Eighths between -125 and 125 are exact in binary, so no rounding can make the two sides
      // disagree. The cast to int comes before the subtraction because the generator's result is
      // unsigned.
      const double rv = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8.0;
      const std::u16string sv = RandomText(rng);
      t.SetInt(0, r, iv);
      t.SetDouble(1, r, rv);
      t.SetText(2, r, sv.c_str());
      const std::string s8 = HxUtf8FromU16(sv);
      // The row id is the record number, which lets ids and hits be compared directly.
      sqlite3_bind_int(ins, 1, r);
      sqlite3_bind_int(ins, 2, iv);
      sqlite3_bind_double(ins, 3, rv);
      // SQLite makes its own copy, since the binding outlives s8: a reset statement keeps its
      // bindings.
      sqlite3_bind_text(ins, 4, s8.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
      // A statement that has been stepped must be reset before new values can be bound.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    // On number fields modes 6 to 10 repeat the comparisons of 0 to 4; mode 5 is inequality.
    struct NumberMode {
      int m;
      const char* op;
    } numberModes[] = {{0, ">"}, {1, ">="}, {2, "="}, {3, "<="}, {4, "<"}, {5, "<>"},
                       {6, ">"}, {7, ">="}, {8, "="}, {9, "<="}, {10, "<"}};
    for (int k = 0; k < 6; ++k) {
      const int key = static_cast<int>(rng() % 41) - 20;
      const std::u16string keyText = HxU16FromUtf8(std::to_string(key));
      for (const NumberMode& nm : numberModes) {
        std::vector<int> hits;
        t.SearchRecords(0, nm.m, keyText.c_str(), -1, nullptr, hits, 0);
        EXPECT_EQ(hits, o.Rows(std::string("i ") + nm.op + " ?1", [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, key); }))
            << "integer mode " << nm.m << " key " << key;
        if (nm.m == 1 || nm.m == 2 || nm.m == 3 || nm.m == 5) continue;  // these read the shown text
        // Multiples of 12.5 survive the six decimals of to_string: key 3 gives "37.500000". Keys
        // beyond 10 either way fall outside the stored range, so searches that find all or no
        // records are covered as well.
        const double rkey = static_cast<double>(key) * 12.5;
        const std::u16string rkeyText = HxU16FromUtf8(std::to_string(rkey));
        // SearchRecords appends, so the integer hits have to go first.
        hits.clear();
        t.SearchRecords(1, nm.m, rkeyText.c_str(), -1, nullptr, hits, 0);
        EXPECT_EQ(hits, o.Rows(std::string("r ") + nm.op + " ?1", [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 1, rkey); }))
            << "real mode " << nm.m << " key " << rkey;
      }
    }
    // Text fields number their modes differently: 1 is prefix, 2 suffix, 3 contains, 4 does not
    // contain. An empty key finds nothing as a prefix or suffix, hence the length conditions, but
    // is contained in every text.
    struct TextMode {
      int m;
      const char* where;
    } textModes[] = {{0, "s = ?1"},
                     {8, "s = ?1"},
                     {5, "s <> ?1"},
                     {6, "s > ?1"},
                     {7, "s >= ?1"},
                     {9, "s <= ?1"},
                     {10, "s < ?1"},
                     {1, "length(?1) > 0 AND substr(s, 1, length(?1)) = ?1"},
                     {2, "length(?1) > 0 AND length(s) >= length(?1) AND substr(s, -length(?1)) = ?1"},
                     {3, "instr(s, ?1) > 0"},
                     {4, "instr(s, ?1) = 0"}};
    for (int k = 0; k < 8; ++k) {
      std::u16string key = RandomText(rng);
      // Short keys are likely to occur in texts of at most four units. Each unit is a whole
      // character, so the cut cannot split one.
      if (key.size() > 2) key.resize(2);
      const std::string key8 = HxUtf8FromU16(key);
      for (const TextMode& tm : textModes) {
        std::vector<int> hits;
        t.SearchRecords(2, tm.m, key.c_str(), -1, nullptr, hits, 0);
        EXPECT_EQ(hits, o.Rows(tm.where, [&](sqlite3_stmt* st) {
          sqlite3_bind_text(st, 1, key8.c_str(), -1, SQLITE_TRANSIENT);
        })) << "text mode " << tm.m << " key " << key8;
      }
    }
  }
}

// Every storage fault against the operations that meet it: the documented
// result, the files afterwards, and no session or file left open. A user
// with fingers in items 0 and 1 is set up afresh for each case.
#include <functional>
#include <string>

#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_feature_table.h"
#include "storage_test_support.h"
#include "trusty/errors.h"
#include "trusty/storage_host.h"

namespace {

// The user number is also written out in kTable below, so the two have to change together.
constexpr int32_t kUser = 10;
// ID the first saved finger receives. It follows from the first random word the fixture sets,
// 0x12345678, and differs from it only in the top hex digit; changing that word changes the
// template file names used here.
constexpr int32_t kStart = 0x02345678;
const char kTable[] = "10_vkp_feature_table";

enum class Op { kLoadTable, kLoadTemplate, kSave, kUpdateTable, kRemove, kInit };
// What the table file must look like after the operation: byte for byte as before, a new table
// with no finger in it, or different bytes that still load and still hold finger 1.
enum class TableFile { kSame, kRecreated, kRewritten };
// A template file after the operation: as it was before it, missing, empty,
// or holding the saved finger's template.
enum class TemplateFile { kSame, kMissing, kEmpty, kNew };

// One row of the test: the fault to set, the operation that meets it, its return value, and the
// expected state of the table and of four template files. Finger 1 has no columns; only its table
// item is checked, and only when the table was rewritten.
struct Case {
  const char* name;
  // Runs after the two fingers are saved, so the set-up itself never meets the fault.
  std::function<void()> fault;
  Op op;
  int result;
  TableFile table;
  TemplateFile main0, backup0;  // finger 0
  TemplateFile main2, backup2;  // the finger a save puts in item 2
};

std::string Name(int32_t featureID, bool backup) {
  return std::to_string(kUser) + "_" + std::to_string(featureID) + (backup ? "_bak" : "");
}

// Lets `skip` calls of this kind through and then fails a single one with ERR_IO. A save writes
// main, backup and table in that order, so skip 0, 1 and 2 pick out those three writes.
void Fail(trusty_storage_call call, uint32_t skip = 0) { trusty_storage_host_fail(call, skip, 1, ERR_IO); }

// Damages the stored bytes themselves, so unlike a failed call the damage outlasts the operation.
// The ASSERT needs a void function and leaves only this helper, not the test case.
void Flip(const std::string& name) { ASSERT_EQ(trusty_storage_host_flip_byte(name.c_str(), 40, 0x10), 0); }

class StorageFaultsTest : public StorageTest {
 protected:
  // Stores both fingers through the real save path. The reload log is emptied last, so whatever it
  // holds afterwards comes from the operation under test.
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_EQ(create_FeatureTable(kUser), 0);
    ASSERT_EQ(Save(0, blob0_), static_cast<int>(blob0_.size()));
    ASSERT_EQ(Save(1, blob1_), static_cast<int>(blob1_.size()));
    g_reloads = ReloadLog();
  }

  // Takes the ID from the table's nextId, which gives successive saves kStart, kStart + 1 and
  // kStart + 2. A successful save returns the blob's size, as the set-up asserts.
  int Save(int32_t index, const Bytes& blob) {
    return save_FeatureItem(kUser, index, g_feature_table.nextId, 100 + static_cast<uint64_t>(index), blob.data(),
                            static_cast<int32_t>(blob.size()));
  }

  int Run(Op op) {
    switch (op) {
      case Op::kLoadTable:
        return load_FeatureTable(kUser);
      case Op::kLoadTemplate: {
        TemplateHandle* handle = nullptr;
        int from = load_FeatureTemplate(kUser, 0, &handle);
        // When a template comes back, it is serialised again and compared with what was saved, so
        // a load from the backup must yield the same finger as one from the main file. Without a
        // handle only the return value is judged.
        if (handle != nullptr) {
          Bytes blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
          SerializeTemplate(handle, blob.data());
          EXPECT_EQ(blob, blob0_);
          DestroyTemplate(&handle);
        }
        return from;
      }
      case Op::kSave:
        return Save(2, blob2_);
      case Op::kUpdateTable:
        return update_FeatureTable(kUser, 0);
      case Op::kRemove:
        return remove_FeatureItem(kUser, 0);
      case Op::kInit:
        return init_fp_file(kUser);
    }
    // Reached only by a value outside Op; no row expects -999, so it would show up as a failure.
    return -999;
  }

  // Checks one file against its expected state. Stored returns empty content both for a missing
  // file and for an empty one, so the `missing` flag has to tell kMissing and kEmpty apart.
  void ExpectTemplateFile(const std::string& name, TemplateFile state, const Bytes& before, bool wasMissing) {
    bool missing = false;
    Bytes content = Stored(name, &missing);
    switch (state) {
      case TemplateFile::kSame:
        EXPECT_EQ(missing, wasMissing) << name;
        EXPECT_EQ(content, before) << name;
        break;
      case TemplateFile::kNew:
        EXPECT_EQ(content, blob2_) << name;
        break;
      case TemplateFile::kMissing:
        EXPECT_TRUE(missing) << name;
        break;
      case TemplateFile::kEmpty:
        EXPECT_FALSE(missing) << name;
        EXPECT_TRUE(content.empty()) << name;
        break;
    }
  }

  // The three blobs differ in views, keypoints, canvas and seed, so one finger's file cannot pass
  // for another's.
  const Bytes blob0_ = TemplateBlob({25, 14}, 16, 96, 7);
  const Bytes blob1_ = TemplateBlob({18}, 0, 0, 8);
  const Bytes blob2_ = TemplateBlob({33}, 10, 80, 9);
};

TEST_F(StorageFaultsTest, EachFaultHasItsDocumentedOutcome) {
  // Finger 1 took kStart + 1 during set-up, so the next save, into item 2, uses kStart + 2, which
  // is 0x0234567A.
  const int32_t id0 = kStart, id2 = kStart + 2;
  const int saved = static_cast<int>(blob2_.size());
  using TF = TemplateFile;
  using T = TableFile;
  const Case cases[] = {
      {"table: no session", [] { Fail(TRUSTY_STORAGE_CALL_OPEN_SESSION); }, Op::kLoadTable, -1, T::kSame,
       TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"table: open", [] { Fail(TRUSTY_STORAGE_CALL_OPEN_FILE); }, Op::kLoadTable, -1, T::kSame, TF::kSame,
       TF::kSame, TF::kMissing, TF::kMissing},
      {"table: read", [] { Fail(TRUSTY_STORAGE_CALL_READ); }, Op::kLoadTable, -1, T::kSame, TF::kSame, TF::kSame,
       TF::kMissing, TF::kMissing},
      {"table: short read", [] { trusty_storage_host_short_read(0, 100); }, Op::kLoadTable, -1, T::kSame,
       TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"table: short read, then no size",
       [] {
         // Two faults are set together: the read comes back short and the size query fails as
         // well. The outcome is the same as for the short read alone.
         trusty_storage_host_short_read(0, 100);
         Fail(TRUSTY_STORAGE_CALL_GET_SIZE);
       },
       Op::kLoadTable, -1, T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"table: flipped byte", [] { Flip(kTable); }, Op::kLoadTable, 0, T::kRecreated, TF::kSame, TF::kSame,
       TF::kMissing, TF::kMissing},
      {"table: write", [] { Fail(TRUSTY_STORAGE_CALL_WRITE); }, Op::kUpdateTable, -1, T::kSame, TF::kSame,
       TF::kSame, TF::kMissing, TF::kMissing},
      {"table probe: no session", [] { Fail(TRUSTY_STORAGE_CALL_OPEN_SESSION); }, Op::kInit, -1, T::kSame,
       TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},

      {"template: open", [] { Fail(TRUSTY_STORAGE_CALL_OPEN_FILE); }, Op::kLoadTemplate, FP_TEMPLATE_FAILED,
       T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: size", [] { Fail(TRUSTY_STORAGE_CALL_GET_SIZE); }, Op::kLoadTemplate, FP_TEMPLATE_FAILED,
       T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: read", [] { Fail(TRUSTY_STORAGE_CALL_READ); }, Op::kLoadTemplate, FP_TEMPLATE_FAILED, T::kSame,
       TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: short read", [] { trusty_storage_host_short_read(0, 1000); }, Op::kLoadTemplate,
       FP_TEMPLATE_FAILED, T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: flipped main", [&] { Flip(Name(id0, false)); }, Op::kLoadTemplate, FP_TEMPLATE_FROM_BACKUP,
       T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: flipped backup", [&] { Flip(Name(id0, true)); }, Op::kLoadTemplate, FP_TEMPLATE_FROM_MAIN,
       T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"template: flipped both",
       [&] {
         // With both copies damaged the answer is FP_TEMPLATE_BROKEN, distinct from the
         // FP_TEMPLATE_FAILED given when storage itself refuses.
         Flip(Name(id0, false));
         Flip(Name(id0, true));
       },
       Op::kLoadTemplate, FP_TEMPLATE_BROKEN, T::kSame, TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},

      {"save: main write", [] { Fail(TRUSTY_STORAGE_CALL_WRITE); }, Op::kSave, FP_STORE_FAILED, T::kSame,
       TF::kSame, TF::kSame, TF::kEmpty, TF::kMissing},
      {"save: backup write", [] { Fail(TRUSTY_STORAGE_CALL_WRITE, 1); }, Op::kSave, saved, T::kRewritten,
       TF::kSame, TF::kSame, TF::kNew, TF::kEmpty},
      {"save: table write", [] { Fail(TRUSTY_STORAGE_CALL_WRITE, 2); }, Op::kSave, FP_STORE_FAILED, T::kSame,
       TF::kSame, TF::kSame, TF::kNew, TF::kNew},
      {"save: delete", [] { Fail(TRUSTY_STORAGE_CALL_DELETE); }, Op::kSave, FP_STORE_FAILED, T::kSame, TF::kSame,
       TF::kSame, TF::kMissing, TF::kMissing},
      {"save: no session", [] { Fail(TRUSTY_STORAGE_CALL_OPEN_SESSION); }, Op::kSave, FP_STORE_FAILED, T::kSame,
       TF::kSame, TF::kSame, TF::kMissing, TF::kMissing},
      {"remove: delete", [] { Fail(TRUSTY_STORAGE_CALL_DELETE); }, Op::kRemove, 0, T::kRewritten, TF::kSame,
       TF::kMissing, TF::kMissing, TF::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp once before the body, so each pass first tears down the previous
    // storage. The last pass is left for gtest's own TearDown, which keeps the calls paired.
    TearDown();
    SetUp();
    // Copy of the table in memory, needed later to show that loads which leave the file alone
    // leave this table alone too, and that finger 1 survives a rewrite.
    const FeatureTable memory = g_feature_table;
    c.fault();
    const std::string files[] = {Name(id0, false), Name(id0, true), Name(id2, false), Name(id2, true)};
    const TemplateFile expected[] = {c.main0, c.backup0, c.main2, c.backup2};
    Bytes before[4];
    bool wasMissing[4];
    // Taken after the fault is set, so a flipped byte belongs to the "before" state: kSame for a
    // damaged main file means that loading from the backup does not repair it. Stored peeks at the
    // content without opening a session, which leaves a pending fault for Run.
    for (int f = 0; f < 4; ++f) before[f] = Stored(files[f], &wasMissing[f]);
    const Bytes table = Stored(kTable);

    EXPECT_EQ(Run(c.op), c.result);
    // A fault the operation did not use up would otherwise hit the storage calls made by the
    // checks below.
    trusty_storage_host_clear_faults();
    EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
    EXPECT_EQ(trusty_storage_host_open_files(), 0u);

    for (int f = 0; f < 4; ++f) ExpectTemplateFile(files[f], expected[f], before[f], wasMissing[f]);
    switch (c.table) {
      case TableFile::kSame:
        EXPECT_EQ(Stored(kTable), table);
        if (c.op == Op::kLoadTable || c.op == Op::kLoadTemplate) {
          EXPECT_TRUE(SameTable(memory, g_feature_table));
        }
        break;
      case TableFile::kRecreated:
        EXPECT_EQ(Stored(kTable).size(), 832u);
        // A damaged table is replaced by an empty one and the load still returns 0, while the
        // template files of the former fingers stay in storage.
        for (const FeatureItem& item : g_feature_table.items) EXPECT_EQ(item.inUse, 0);
        break;
      case TableFile::kRewritten:
        EXPECT_NE(Stored(kTable), table);
        // Reloading proves that the written file is a valid table. It also replaces
        // g_feature_table, so the item checks further down judge what was stored and not just what
        // the operation left in memory.
        ASSERT_EQ(load_FeatureTable(kUser), 0);
        EXPECT_TRUE(SameItem(memory.items[1], g_feature_table.items[1]));
        break;
    }

    // Selects the row where only the backup write fails: the save still counts as successful, and
    // the templates are reloaded exactly once.
    if (c.op == Op::kSave && c.result == saved) {
      EXPECT_EQ(g_feature_table.items[2].inUse, 1);
      EXPECT_EQ(g_feature_table.items[2].fileCrc[FP_TEMPLATE_BACKUP], 0);  // stays: the backup is unusable
      EXPECT_EQ(g_reloads.users, std::vector<int32_t>{kUser});
    }
    // Only the first delete fails, so the main file remains while the backup goes; the item is
    // freed all the same and the removal returns 0.
    if (c.op == Op::kRemove) {
      EXPECT_EQ(g_feature_table.items[0].inUse, 0);
      EXPECT_EQ(g_feature_table.items[0].featureID, 0);
    }
  }
}

}  // namespace

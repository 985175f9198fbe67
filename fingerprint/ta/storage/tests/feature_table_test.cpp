// The feature table and template files through the operations of a user's
// life: creation, saves, a learned store, removal and loads, checked against
// bytes written here field by field.
#include <cstring>

#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_feature_table.h"
#include "fp_state.h"
#include "storage_test_support.h"
#include "testing/test_allocator.h"

namespace {

// Runs the table and template operations mainly for user 10 and compares the stored files with
// bytes built here by ExpectedTable and BitwiseCrc, not by the encoder under test. The fixture
// sets the authenticator id, Save enrols a blob under the table's next ID, and Loaded turns a
// loaded template back into bytes for comparison. After the normal life of a table, the tests
// damage stored bytes, use the wrong table or bad arguments, leave stale files behind and make
// allocations fail one at a time.
constexpr int32_t kUser = 10;
constexpr int32_t kStart = 0x02345678;  // the first random word 0x12345678 without its top 4 bits
// Carries kUser as text, so the two must change together.
const char kTable[] = "10_vkp_feature_table";

// One item as its raw stored values. It is a plain aggregate, so items left out of an initialiser
// are all zero, which is how a free item of a new table looks.
struct ExpectedItem {
  uint32_t inUse;
  int32_t featureID;
  uint64_t secureUserId, authId;
  uint16_t mainCrc, backupCrc;
};

// The 832 bytes of a table, written from the documented layout alone.
Bytes ExpectedTable(int32_t user, int32_t lastId, int32_t nextId, const ExpectedItem (&items)[5]) {
  LittleEndian table(832);
  // The offsets are literals on purpose: taking them from the encoder's constants would let a
  // wrong layout agree with itself. Reserved words at 8 and 20 are skipped.
  table.u32(0, static_cast<uint32_t>(user)).u32(4, 5).u32(12, static_cast<uint32_t>(lastId));
  table.u32(16, static_cast<uint32_t>(nextId));
  for (size_t i = 0; i < 5; ++i) {
    // Item 2, for example, starts at 344 and has its main CRC at 496.
    size_t at = 24 + 160 * i;
    table.u32(at, items[i].inUse).u32(at + 4, static_cast<uint32_t>(items[i].featureID));
    table.u64(at + 8, items[i].secureUserId).u64(at + 16, items[i].authId);
    table.u16(at + 152, items[i].mainCrc).u16(at + 154, items[i].backupCrc);
  }
  // Comes after the loop because the 180 bytes include the fields of item 0.
  table.u16(824, BitwiseCrc(table.bytes().data(), 180));
  return table.bytes();
}

// Name(kStart, true) gives "10_36984440_bak".
std::string Name(int32_t featureID, bool backup = false) {
  return std::to_string(kUser) + "_" + std::to_string(featureID) + (backup ? "_bak" : "");
}

// The modulo copies the 16-bit count of crc16_calc: a 70,000-byte blob is checked over 4,464
// bytes.
uint16_t Crc(const Bytes& blob) { return BitwiseCrc(blob.data(), blob.size() % 65536); }

class FeatureTableTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // All eight bytes differ, so a wrong byte order would show in the stored item.
    g_authId = 0xA1B2C3D4E5F60718ull;
  }
  void TearDown() override {
    // g_authId is a global and would otherwise carry over into the next test.
    g_authId = 0;
    StorageTest::TearDown();
  }

  // Reads nextId before the call advances it, so the first save on a new table uses kStart and the
  // second kStart + 1, whatever the item index.
  int Save(int32_t index, uint64_t secureUserId, const Bytes& blob) {
    return save_FeatureItem(kUser, index, g_feature_table.nextId, secureUserId, blob.data(),
                            static_cast<int32_t>(blob.size()));
  }

  // The template of item `index` as loaded, serialised again.
  Bytes Loaded(int32_t index, int* from) {
    // A failed load does not write the handle, so null afterwards means failure and gives empty
    // bytes.
    TemplateHandle* handle = nullptr;
    *from = load_FeatureTemplate(kUser, index, &handle);
    if (handle == nullptr) return Bytes();
    Bytes blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
    SerializeTemplate(handle, blob.data());
    // The handle belongs to the caller once the load succeeds.
    DestroyTemplate(&handle);
    return blob;
  }
};

TEST_F(FeatureTableTest, ANewTableHoldsNoFingerAndOneStartingId) {
  ASSERT_EQ(create_FeatureTable(kUser), 0);
  const ExpectedItem none[5] = {};
  EXPECT_EQ(Stored(kTable), ExpectedTable(kUser, kStart, kStart, none));
  EXPECT_EQ(g_feature_table.userId, kUser);
  EXPECT_EQ(g_feature_table.itemCount, 5);
  EXPECT_EQ(g_feature_table.lastId, kStart);
  EXPECT_EQ(g_feature_table.nextId, kStart);
}

// 0xFFFFFFFF loses its top 4 bits and gives 0x0FFFFFFF. 0xF0000000 is not zero itself but becomes
// zero by the same step, so it must fall back too. The empty list stands for a source that fails.
TEST_F(FeatureTableTest, StartingIdsStayBelow2To28AndFallBackWhenTheSourceFailsOrGivesZero) {
  const struct {
    std::vector<uint32_t> words;
    int32_t start;
  } cases[] = {
      {{0xFFFFFFFFu}, 0x0FFFFFFF},
      {{0xF0000000u}, FP_DEFAULT_START_ID},
      {{}, FP_DEFAULT_START_ID},
  };
  for (const auto& c : cases) {
    SetRandomWords(c.words);
    ASSERT_EQ(create_FeatureTable(kUser), 0);
    EXPECT_EQ(g_feature_table.lastId, c.start);
    EXPECT_EQ(g_feature_table.nextId, c.start);
  }
  EXPECT_EQ(FP_DEFAULT_START_ID, 28492772);
}

// Two saves, a learned store and a removal, with every file and the table
// bytes after each step.
TEST_F(FeatureTableTest, WorkedExampleOfAUsersFingers) {
  const Bytes first = TemplateBlob({20, 12}, 20, 100, 1);
  const Bytes second = TemplateBlob({30}, 12, 90, 2);
  const Bytes learned = TemplateBlob({9}, 0, 0, 3);
  // The learned blob has to be shorter than the first, or a main file written over without being
  // deleted would show no leftover tail.
  ASSERT_LT(learned.size(), first.size());
  const uint64_t sid1 = 0x1122334455667788ull, sid2 = 0x0102030405060708ull;
  const uint64_t auth = 0xA1B2C3D4E5F60718ull;

  ASSERT_EQ(init_fp_file(kUser), 0);  // creates an empty file
  EXPECT_EQ(Stored(kTable).size(), 0u);
  // An empty file is shorter than 832 bytes, so the load creates a new table, which starts at
  // kStart.
  ASSERT_EQ(load_FeatureTable(kUser), 0);  // which becomes a table
  ASSERT_EQ(Save(0, sid1, first), static_cast<int>(first.size()));
  EXPECT_EQ(Stored(Name(kStart)), first);
  EXPECT_EQ(Stored(Name(kStart, true)), first);
  ExpectedItem items[5] = {{1, kStart, sid1, auth, Crc(first), Crc(first)}};
  EXPECT_EQ(Stored(kTable), ExpectedTable(kUser, kStart, kStart + 1, items));

  // Index 2 leaves item 1 free, which shows that the ID follows the table's next ID and not the
  // position.
  ASSERT_EQ(Save(2, sid2, second), static_cast<int>(second.size()));
  items[2] = {1, kStart + 1, sid2, auth, Crc(second), Crc(second)};
  EXPECT_EQ(Stored(kTable), ExpectedTable(kUser, kStart + 1, kStart + 2, items));
  // One reload for each of the two saves.
  EXPECT_EQ(g_reloads.users, (std::vector<int32_t>{kUser, kUser}));

  // With 77 in place, a store that copied g_authId would change the item's bytes and fail the
  // table comparison below.
  g_authId = 77;  // a learned store keeps the authenticator id and the backup
  ASSERT_EQ(update_FeatureItem(kUser, 0, kStart, sid1, learned.data(), static_cast<int32_t>(learned.size())),
            static_cast<int>(learned.size()));
  EXPECT_EQ(Stored(Name(kStart)), learned);  // exactly its new size
  EXPECT_EQ(Stored(Name(kStart, true)), first);
  items[0].mainCrc = Crc(learned);
  // Last and next ID are as before: a learned store gives out no new ID.
  EXPECT_EQ(Stored(kTable), ExpectedTable(kUser, kStart + 1, kStart + 2, items));
  // Still two, since a learned store rewrites the table without a reload.
  EXPECT_EQ(g_reloads.users.size(), 2u);

  // -9 is no result of load_FeatureTemplate, so it cannot pass for a real answer.
  int from = -9;
  EXPECT_EQ(Loaded(0, &from), learned);
  EXPECT_EQ(from, FP_TEMPLATE_FROM_MAIN);
  EXPECT_EQ(Loaded(2, &from), second);
  EXPECT_EQ(from, FP_TEMPLATE_FROM_MAIN);

  ASSERT_EQ(remove_FeatureItem(kUser, 0), 0);
  // Both files must be gone, not just empty, so the flag is checked and the returned bytes are
  // ignored.
  bool missing = false;
  Stored(Name(kStart), &missing);
  EXPECT_TRUE(missing);
  Stored(Name(kStart, true), &missing);
  EXPECT_TRUE(missing);
  items[0] = {0, 0, 0, 0, Crc(learned), Crc(first)};  // the CRCs stay
  const Bytes final_table = ExpectedTable(kUser, kStart + 1, kStart + 2, items);
  EXPECT_EQ(Stored(kTable), final_table);

  // Read back field by field after a restart.
  memset(&g_feature_table, 0xA5, sizeof(g_feature_table));
  // Any id other than 10 makes get_FeatureTable load from storage. The 0xA5 filling ensures that a
  // field the decoder missed would not match below.
  g_feature_table.userId = -1;
  ASSERT_EQ(get_FeatureTable(kUser), &g_feature_table);
  EXPECT_EQ(g_feature_table.userId, kUser);
  EXPECT_EQ(g_feature_table.lastId, kStart + 1);
  EXPECT_EQ(g_feature_table.nextId, kStart + 2);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const FeatureItem& item = g_feature_table.items[i];
    EXPECT_EQ(item.inUse, static_cast<int32_t>(items[i].inUse));
    EXPECT_EQ(item.featureID, items[i].featureID);
    EXPECT_EQ(item.secure_user_id, items[i].secureUserId);
    EXPECT_EQ(item.authId, items[i].authId);
    EXPECT_EQ(item.fileCrc[FP_TEMPLATE_MAIN], items[i].mainCrc);
    EXPECT_EQ(item.fileCrc[FP_TEMPLATE_BACKUP], items[i].backupCrc);
  }
  // Encoding what was just decoded must give the same 832 bytes, CRC included.
  ASSERT_EQ(update_FeatureTable(kUser, 0), 0);
  EXPECT_EQ(Stored(kTable), final_table);
}

// Flips one bit at a time around the edge of the CRC. Offset 179 is the last covered byte, the
// high half of item 0's backup CRC, and 180 the first uncovered one. Offset 100 lies in item 0's
// name, which is ignored as a field but still counted, while 200 lies in item 1. Offset 824
// damages the stored CRC itself.
TEST_F(FeatureTableTest, TheTableCrcCoversItsFirst180BytesOnly) {
  const struct {
    size_t offset;
    bool recreated;
  } cases[] = {{200, false}, {100, true}, {824, true}, {0, true}, {179, true}, {180, false}, {830, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // Creation takes the first word, and the second is drawn only if the load has to create again,
    // so nextId tells which happened. 0x0BADBEEF is already below 2^28 and comes through
    // unchanged.
    SetRandomWords({0x12345678u, 0x0BADBEEFu});
    ASSERT_EQ(create_FeatureTable(kUser), 0);
    Bytes table = Stored(kTable);
    table[c.offset] ^= 0x01;
    Put(kTable, table);
    ASSERT_EQ(load_FeatureTable(kUser), 0);
    EXPECT_EQ(g_feature_table.nextId, c.recreated ? 0x0BADBEEF : kStart);
  }
}

TEST_F(FeatureTableTest, ATableOfAnotherUserOrWithBadItemsIsNotTakenAsIs) {
  ASSERT_EQ(create_FeatureTable(3), 0);
  // The copy has a matching CRC, so only the user id in its header can give it away.
  Put(kTable, Stored("3_vkp_feature_table"));
  ASSERT_EQ(load_FeatureTable(kUser), 0);  // recreated for user 10
  EXPECT_EQ(g_feature_table.userId, kUser);
  EXPECT_EQ(Stored(kTable).size(), 832u);
  // The user id is little-endian, so its lowest byte, 10, comes first.
  EXPECT_EQ(Stored(kTable)[0], kUser);

  // Items 1 to 4 lie outside the CRC: an in-use word other than 1, or a
  // featureID that is not positive, reads as a free item.
  Bytes table = Stored(kTable);
  // Offset 184 is the low byte of item 1's in-use word. The first 180 bytes are not touched by
  // these edits, so the CRC still holds and the load reaches the item checks.
  table[24 + 160 * 1] = 2;
  table[24 + 160 * 2] = 1;  // featureID 0
  table[24 + 160 * 3] = 1;
  // Item offset 4 is the low byte of featureID, which makes item 3 the one well-formed item of the
  // three.
  table[24 + 160 * 3 + 4] = 44;
  Put(kTable, table);
  ASSERT_EQ(load_FeatureTable(kUser), 0);
  EXPECT_EQ(g_feature_table.items[1].inUse, 0);
  EXPECT_EQ(g_feature_table.items[2].inUse, 0);
  EXPECT_EQ(g_feature_table.items[3].inUse, 1);
  EXPECT_EQ(g_feature_table.items[3].featureID, 44);
}

// Runs each operation while g_feature_table is not the user's. User 0 is the hard case: the
// cleared table also has user id 0, so the id alone cannot tell it from a table that was read.
TEST_F(FeatureTableTest, OperationsOnATableNotLoadedForTheUserChangeNothing) {
  struct Case {
    const char* name;
    int32_t user;
    void (*inMemory)();  // what g_feature_table holds when the operations run
  };
  const Case cases[] = {
      {"another user's table", kUser, [] { ASSERT_EQ(create_FeatureTable(3), 0); }},
      // User 0's table is stored, but the application has not read it yet.
      {"no table read yet", 0, [] { g_feature_table = kTableAtStart; }},
  };
  const Bytes blob = TemplateBlob({5}, 0, 0, 4);
  // Puts a real table for user 0 in storage, which the second case could overwrite. What it leaves
  // in memory is replaced by inMemory.
  ASSERT_EQ(create_FeatureTable(0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.inMemory();
    const std::string table = std::to_string(c.user) + "_vkp_feature_table";
    bool missing = false;
    // Taken after inMemory, because creating user 3's table writes to storage itself.
    const Bytes userTable = Stored(table, &missing);
    const Bytes otherTable = Stored("3_vkp_feature_table");
    TemplateHandle* handle = nullptr;
    EXPECT_EQ(update_FeatureTable(c.user, 1), -1);
    EXPECT_EQ(save_FeatureItem(c.user, 0, 5, 1, blob.data(), static_cast<int32_t>(blob.size())), FP_STORE_FAILED);
    EXPECT_EQ(update_FeatureItem(c.user, 0, 5, 1, blob.data(), static_cast<int32_t>(blob.size())), FP_STORE_FAILED);
    EXPECT_EQ(remove_FeatureItem(c.user, 0), -1);
    EXPECT_EQ(load_FeatureTemplate(c.user, 0, &handle), FP_TEMPLATE_FAILED);
    EXPECT_EQ(handle, nullptr);
    bool stillMissing = false;
    EXPECT_EQ(Stored(table, &stillMissing), userTable);
    // Opening a file creates a missing one empty, so comparing contents is not enough: the file
    // must also still be missing.
    EXPECT_EQ(stillMissing, missing);
    EXPECT_EQ(Stored("3_vkp_feature_table"), otherTable);
    // No reload may happen, although update_FeatureTable was asked for one.
    EXPECT_TRUE(g_reloads.users.empty());
  }
}

TEST_F(FeatureTableTest, BadIndicesAndArgumentsChangeNothing) {
  ASSERT_EQ(create_FeatureTable(kUser), 0);
  const Bytes blob = TemplateBlob({5}, 0, 0, 4);
  const Bytes before = Stored(kTable);
  const FeatureTable memory = g_feature_table;
  // The nearest values on each side of the valid range 0 to 4.
  for (int32_t index : {-1, 5}) {
    EXPECT_EQ(remove_FeatureItem(kUser, index), -1);
    EXPECT_EQ(save_FeatureItem(kUser, index, 5, 1, blob.data(), static_cast<int32_t>(blob.size())),
              FP_STORE_FAILED);
  }
  EXPECT_EQ(save_FeatureItem(kUser, 0, 5, 1, nullptr, 10), FP_STORE_FAILED);
  EXPECT_EQ(save_FeatureItem(kUser, 0, 5, 1, blob.data(), 0), FP_STORE_FAILED);
  EXPECT_EQ(init_fp_file(-1), -1);
  EXPECT_EQ(Stored(kTable), before);
  // Memory is compared as well as the file, since a save changes the item and the IDs before it
  // writes the table.
  EXPECT_TRUE(SameTable(memory, g_feature_table));
}

// Opening does not truncate, so writing over the longer files would leave 500 and 9 old bytes at
// their ends. The save has to delete both files first.
TEST_F(FeatureTableTest, SavingOverOrphanFilesLeavesNoStaleTail) {
  ASSERT_EQ(create_FeatureTable(kUser), 0);
  const Bytes blob = TemplateBlob({6}, 0, 0, 5);
  Put(Name(kStart), Bytes(blob.size() + 500, 0xEE));
  Put(Name(kStart, true), Bytes(blob.size() + 9, 0xEE));
  ASSERT_EQ(Save(0, 1, blob), static_cast<int>(blob.size()));
  EXPECT_EQ(Stored(Name(kStart)), blob);
  EXPECT_EQ(Stored(Name(kStart, true)), blob);
  int from = -9;
  EXPECT_EQ(Loaded(0, &from), blob);
  EXPECT_EQ(from, FP_TEMPLATE_FROM_MAIN);
}

// 70,000 - 65,536 = 4,464, so the CRCs in the item cover just that many bytes, while the files and
// the loaded template must still be complete.
TEST_F(FeatureTableTest, ATemplateOver64KiBIsCoveredByItsSizeModulo65536) {
  // Two views of 180 and 55 keypoints and a 75 × 792 canvas: 70,000 bytes.
  const Bytes blob = TemplateBlob({180, 55}, 75, 792, 6);
  ASSERT_EQ(blob.size(), 70000u);
  ASSERT_EQ(create_FeatureTable(kUser), 0);
  ASSERT_EQ(Save(1, 1, blob), 70000);
  EXPECT_EQ(g_feature_table.items[1].fileCrc[FP_TEMPLATE_MAIN], BitwiseCrc(blob.data(), 4464));
  EXPECT_EQ(g_feature_table.items[1].fileCrc[FP_TEMPLATE_BACKUP], BitwiseCrc(blob.data(), 4464));
  int from = -9;
  EXPECT_EQ(Loaded(1, &from), blob);
  EXPECT_EQ(from, FP_TEMPLATE_FROM_MAIN);
}

// Running out of memory anywhere in reading a finger is a failure of the
// moment, never a broken finger: the caller would remove it for good.
TEST_F(FeatureTableTest, NoMemoryWhileReadingATemplateKeepsTheFinger) {
  const Bytes blob = TemplateBlob({20, 12}, 20, 100, 11);
  ASSERT_EQ(create_FeatureTable(kUser), 0);
  ASSERT_EQ(Save(0, 1, blob), static_cast<int>(blob.size()));
  // Starts the count at zero, so that setting up the table and saving do not add to it.
  test_allocator::reset();
  int from = -9;
  ASSERT_EQ(Loaded(0, &from), blob);
  // The loop expects a failed load for every number up to this one, so the serialising in Loaded
  // must add no allocations of its own.
  const int64_t allocations = test_allocator::stats().allocations;
  // One allocation would be the file buffer alone, and the loop would then never reach a failure
  // inside DeserializeTemplate.
  ASSERT_GT(allocations, 1);
  for (int64_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    const int64_t live = test_allocator::stats().liveBlocks;
    test_allocator::failAllocation(k);
    TemplateHandle* handle = nullptr;
    EXPECT_EQ(load_FeatureTemplate(kUser, 0, &handle), FP_TEMPLATE_FAILED);
    EXPECT_EQ(handle, nullptr);
    // The file buffer and whatever the deserialiser had built must be released on each failing
    // path.
    EXPECT_EQ(test_allocator::stats().liveBlocks, live);
  }
  // k counts from 1, so 0 selects no allocation and the next load runs normally. It shows that the
  // failures left the finger and its files as they were.
  test_allocator::failAllocation(0);
  EXPECT_EQ(Loaded(0, &from), blob);
  EXPECT_EQ(from, FP_TEMPLATE_FROM_MAIN);
}

}  // namespace

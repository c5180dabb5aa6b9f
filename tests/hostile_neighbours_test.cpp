// The door run by the BBS's user in a directory its group may write, with
// other local users about: what a planted link, a device or FIFO, a lock held
// by someone who may only read the wall, or a caller flooding the line with
// telnet requests can no longer make the door do.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/linked_lock.h"
#include "platform/files/linked_lock_rule.h"
#include "platform/sysop/monitor_trust.h"
#include "tests/support/child_result.h"
#include "tests/support/door_process.h"
#include "tests/support/scratch_dir.h"

namespace pc = quipstack::pc;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Users by number only: no account is needed for a uid.
constexpr uid_t kBbsUser = 61001;  // runs the door
constexpr uid_t kPlanter = 61002;  // in the BBS's group, may write the door's directory
constexpr uid_t kReader = 61003;   // may read the wall, nothing more
constexpr gid_t kBbsGroup = 61000;
constexpr gid_t kReaderGroup = 61003;

const std::string kOldWall = "First line\r\nSecond line\r\nThird line\r\n";
const std::string kSecret = "SECRET-ONE\r\nSECRET-TWO\r\nSECRET-THREE\r\nSECRET-FOUR\r\n";

class SharedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
    if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    // The BBS user's home, which nobody else may enter, and the door's
    // directory, which the BBS's group may write.
    fs::create_directory(home_);
    Own(home_, kBbsUser, kBbsGroup, 0700);
    std::ofstream(secret_, std::ios::binary) << kSecret;
    Own(secret_, kBbsUser, kBbsGroup, 0600);
    fs::create_directory(door_);
    Own(door_, 0, kBbsGroup, 0775);
    WriteTestConfig(door_, false, 3);
    Own(door_ / "quipstak.cfg", kBbsUser, kBbsGroup, 0664);
    std::ofstream(door_ / "quipstak.dat", std::ios::binary) << kOldWall;
    Own(door_ / "quipstak.dat", kBbsUser, kBbsGroup, 0664);
  }

  void TearDown() override { ForgetLinkedLock(); }

  // A hard-linked wall's lock stays in its owner's lock directory for the
  // next call, named after the wall's inode; a test's wall gets none, so its
  // lock goes with it instead of piling up in /tmp.
  void ForgetLinkedLock() {
    std::string lock, why;
    std::error_code ec;
    if (pc::LinkedFileLockPath(door_ / "quipstak.dat", lock, why)) fs::remove(lock, ec);
  }

  // The door's directory afresh, with the wall (of owner and group, of
  // mode) hard-linked into a second node's directory, which is given back.
  fs::path FreshLinkedWall(uid_t owner, gid_t group, mode_t mode) {
    ForgetLinkedLock();
    fs::remove_all(door_);
    SetUp();
    const fs::path node2 = scratch_.Path() / "node2";
    fs::remove_all(node2);
    fs::create_directory(node2);
    Own(node2, 0, kBbsGroup, 0775);
    Own(door_ / "quipstak.dat", owner, group, mode);
    fs::create_hard_link(door_ / "quipstak.dat", node2 / "quipstak.dat");
    return node2;
  }

  static void Own(const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
    if (!fs::is_symlink(p)) {
      ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
    }
  }

  // A link in the door's directory as the planter leaves it.
  void Plant(const std::string& name, const fs::path& target) {
    fs::remove(door_ / name);
    fs::create_symlink(target, door_ / name);
    Own(door_ / name, kPlanter, kBbsGroup, 0);
  }

  // The door as the BBS's user runs it, for a remote caller.
  DoorProcess::Options Caller() const {
    DoorProcess::Options o;
    o.directory = door_;
    o.binary = DoorBinaryForAnyUser();
    o.wrapper = {"setpriv", "--reuid=" + std::to_string(kBbsUser), "--regid=" + std::to_string(kBbsGroup),
                 "--clear-groups", "--"};
    o.args = {"/1", "/38400", "Test", "Caller"};
    return o;
  }

  // A whole call that adds a line where the door lets it; the exit code.
  int CallAdding(const std::string& line, DoorProcess::Options o, std::string* sent = nullptr) {
    DoorProcess door(std::move(o));
    if (door.WaitFor("Yes", 3s)) {
      door.Type("y");
      if (door.WaitFor("\xF9\xF9\xF9", 3s)) door.Type(line + "\r");
    }
    const int code = door.Wait(15s);
    if (sent) *sent = door.Output();
    return code;
  }
  int CallAdding(const std::string& line, std::string* sent = nullptr) { return CallAdding(line, Caller(), sent); }

  std::string Wall() const { return ReadWholeFile(door_ / "quipstak.dat"); }
  std::string DoorLog() const { return ReadWholeFile(door_ / "door.stderr"); }

  ScratchDir scratch_{"qs-shared"};
  const fs::path home_ = scratch_.Path() / "home";
  const fs::path secret_ = home_ / "secret";
  const fs::path startup_file_ = home_ / ".profile";  // not there: a link to it would create it
  const fs::path door_ = scratch_.Path() / "door";
};

TEST_F(SharedDirectoryTest, APlantedLinkLeadsTheDoorNowhere) {
  struct Case {
    const char* what;
    const char* name;
    bool to_secret;  // else to the start-up file that is not there yet
    int exit_code;
    bool wall_gains_line;
  };
  const Case cases[] = {
      {"the wall, to a secret", "quipstak.dat", true, 5, false},
      {"the wall, to a start-up file", "quipstak.dat", false, 5, false},
      {"the wall's lock, to a start-up file", "quipstak.dat.lck", false, 5, false},
      {"the wall's lock, to a secret", "quipstak.dat.lck", true, 5, false},
      {"the header, to a secret", "qsheader.ans", true, 0, true},
      {"the configuration, to a secret", "quipstak.cfg", true, 0, false},
      {"the temporary wall, to a start-up file", "quipstak.dat.tmp", false, 0, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(door_);
    SetUp();  // each case starts from the same directory
    const fs::path target = c.to_secret ? secret_ : startup_file_;
    Plant(c.name, target);
    std::string sent;
    EXPECT_EQ(CallAdding("A caller's line", &sent), c.exit_code) << c.what << "\n" << DoorLog();
    EXPECT_EQ(sent.find("SECRET"), std::string::npos) << c.what;
    EXPECT_EQ(ReadWholeFile(secret_), kSecret) << c.what;
    EXPECT_FALSE(fs::exists(startup_file_)) << c.what;
    if (fs::path(c.name) != "quipstak.dat.tmp") {
      EXPECT_TRUE(fs::is_symlink(door_ / c.name)) << c.what << ": the link is left where it is";
      EXPECT_NE(DoorLog().find("which the door does not follow"), std::string::npos) << c.what << "\n" << DoorLog();
    }
    if (c.wall_gains_line) {
      EXPECT_EQ(Wall(), "Second line\r\nThird line\r\nA caller's line\r\n") << c.what;
    } else if (fs::path(c.name) != "quipstak.dat") {
      EXPECT_EQ(Wall(), kOldWall) << c.what;
    }
  }
}

// Someone who may read the wall (and so its lock file, as the door used to
// make it) takes the lock and keeps it while this is in scope; held() says
// whether the lock could be had.
class ReaderHoldingLock {
 public:
  ReaderHoldingLock(uid_t uid, gid_t gid, const fs::path& lock) {
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char held = '0';
      if (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0) {
        const int fd = open(lock.c_str(), O_RDONLY);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) held = '1';
      }
      (void)!write(report[1], &held, 1);
      pause();
      _exit(0);
    }
    close(report[1]);
    if (pid_ > 0 && read(report[0], &held_, 1) != 1) held_ = '?';
    close(report[0]);
  }
  ~ReaderHoldingLock() { Release(); }
  ReaderHoldingLock(const ReaderHoldingLock&) = delete;
  ReaderHoldingLock& operator=(const ReaderHoldingLock&) = delete;
  void Release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  char held() const { return held_; }

 private:
  pid_t pid_ = -1;
  char held_ = '?';
};

TEST_F(SharedDirectoryTest, AReaderHoldingTheLockCannotCostACallerTheLine) {
  Own(door_ / "quipstak.dat", kBbsUser, kBbsGroup, 0644);  // every local user may read the wall
  // A lock file as earlier versions left it, readable by everyone.
  std::ofstream(door_ / "quipstak.dat.lck").flush();
  Own(door_ / "quipstak.dat.lck", kBbsUser, kBbsGroup, 0644);
  ASSERT_EQ(CallAdding("One"), 0);

  ReaderHoldingLock reader(kReader, kReaderGroup, door_ / "quipstak.dat.lck");
  const char held = reader.held();
  const auto start = std::chrono::steady_clock::now();
  const int code = CallAdding("Two");
  const auto took = std::chrono::steady_clock::now() - start;
  reader.Release();

  EXPECT_EQ(held, '0') << "the reader could take the lock";
  EXPECT_EQ(code, 0) << DoorLog();
  EXPECT_LT(took, 8s);
  EXPECT_EQ(Wall(), "Third line\r\nOne\r\nTwo\r\n");
  // Only the wall's writers may open the lock file.
  struct stat st {};
  ASSERT_EQ(stat((door_ / "quipstak.dat.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SharedDirectoryTest, AReaderLockingAHardLinkedWallCannotCostACallerTheLine) {
  // Another node's directory names the same wall; everyone may read it, and
  // its owner, or its group as well, may write it.
  for (const mode_t wall_mode : {0644, 0664}) {
    SCOPED_TRACE(wall_mode);
    const fs::path node2 = FreshLinkedWall(kBbsUser, kBbsGroup, wall_mode);

    ReaderHoldingLock reader(kReader, kReaderGroup, door_ / "quipstak.dat");
    const char held = reader.held();
    // A save that waited for the reader would give up after 10 s with error 5.
    const int code = CallAdding("Linked");
    reader.Release();

    ASSERT_EQ(held, '1') << "the reader could not even lock the wall; nothing was tried";
    EXPECT_EQ(code, 0) << DoorLog();
    EXPECT_EQ(ReadWholeFile(node2 / "quipstak.dat"), "Second line\r\nThird line\r\nLinked\r\n");
    EXPECT_EQ(fs::hard_link_count(door_ / "quipstak.dat"), 2u);
  }
}

TEST_F(SharedDirectoryTest, EveryNameOfAHardLinkedWallLeadsEveryWriterToOneLock) {
  struct Case {
    const char* what;
    mode_t wall_mode;
    mode_t lock_mode;
  };
  const Case cases[] = {{"a wall only its owner may write", 0644, 0600},
                        {"a wall its group may write", 0664, 0660}};
  const fs::path node2 = scratch_.Path() / "node2";
  fs::create_directory(node2);
  fs::create_hard_link(door_ / "quipstak.dat", node2 / "quipstak.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Own(door_ / "quipstak.dat", kBbsUser, kBbsGroup, c.wall_mode);
    // Root's save makes the lock where the wall's other writers find it.
    DoorProcess::Options as_root = Caller();
    as_root.wrapper.clear();
    ASSERT_EQ(CallAdding("Root's", as_root), 0) << DoorLog();
    std::string here, there, why;
    ASSERT_TRUE(pc::LinkedFileLockPath(door_ / "quipstak.dat", here, why)) << why;
    ASSERT_TRUE(pc::LinkedFileLockPath(node2 / "quipstak.dat", there, why)) << why;
    EXPECT_EQ(here, there);
    struct stat dir {};
    ASSERT_EQ(lstat(fs::path(here).parent_path().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_uid, kBbsUser);
    EXPECT_EQ(dir.st_mode & 07777, 0711u);
    struct stat lock {};
    ASSERT_EQ(stat(here.c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, kBbsUser);
    EXPECT_EQ(lock.st_gid, kBbsGroup);
    EXPECT_EQ(lock.st_mode & 07777, c.lock_mode);
  }
}

// The BBS's user writes a hard-linked wall that another user owns, through
// its group or an ACL entry: it uses the lock the owner's doors use, and
// until the owner (or root) has made it, refuses to save rather than lock
// anything of its own.
TEST_F(SharedDirectoryTest, AWriterWhoIsNotTheOwnerUsesTheOwnersLockOrRefuses) {
  const bool have_acl = system("setfacl --version >/dev/null 2>&1") == 0;
  struct Case {
    const char* what;
    mode_t wall_mode;
    bool acl;  // the BBS's user may write through an ACL entry, not its group
  };
  const Case cases[] = {{"the group may write", 0664, false}, {"an ACL entry may write", 0644, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.acl && !have_acl) {
      std::printf("no setfacl (package acl): the ACL writer's case is not tried\n");
      continue;
    }
    const fs::path node2 = FreshLinkedWall(kPlanter, c.acl ? kReaderGroup : kBbsGroup, c.wall_mode);
    if (c.acl) {
      const std::string cmd = "setfacl -m u:" + std::to_string(kBbsUser) + ":rw " + (door_ / "quipstak.dat").string();
      ASSERT_EQ(system(cmd.c_str()), 0);
    }
    WriteTestConfig(node2, false, 3);

    EXPECT_EQ(CallAdding("Too soon"), 5) << DoorLog();
    EXPECT_EQ(Wall(), kOldWall);
    EXPECT_NE(DoorLog().find("a door or qswall run by its owner (uid 61002) or root makes it"), std::string::npos)
        << DoorLog();

    // A call of the owner's door (here root's, on its behalf) makes the
    // lock, though it adds nothing.
    DoorProcess::Options as_root = Caller();
    as_root.wrapper.clear();
    as_root.directory = node2;
    {
      DoorProcess door(as_root);
      ASSERT_TRUE(door.WaitFor("Yes", 3s));
      door.Type("n");
      ASSERT_EQ(door.Wait(15s), 0) << ReadWholeFile(node2 / "door.stderr");
    }
    EXPECT_EQ(CallAdding("Mine"), 0) << DoorLog();
    EXPECT_EQ(ReadWholeFile(node2 / "quipstak.dat"), "Second line\r\nThird line\r\nMine\r\n");

    std::string lock, why;
    ASSERT_TRUE(pc::LinkedFileLockPath(door_ / "quipstak.dat", lock, why)) << why;
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kPlanter);
    EXPECT_EQ(st.st_mode & 0707, 0600u) << "others may only read the wall, so they may not open its lock";
  }
}

// The names in /tmp of a user of one test alone are the machine's: a run of
// the same test in another build tree at the same moment waits until this
// one is done.
class MachineWideTurn {
 public:
  explicit MachineWideTurn(uid_t user)
      : fd_(open(("/tmp/quipstack-test-" + std::to_string(user) + ".lock").c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
  ~MachineWideTurn() {
    if (fd_ >= 0) close(fd_);
  }
  MachineWideTurn(const MachineWideTurn&) = delete;
  MachineWideTurn& operator=(const MachineWideTurn&) = delete;
  bool Taken() const { return fd_ >= 0 && flock(fd_, LOCK_EX) == 0; }

 private:
  int fd_;
};

TEST_F(SharedDirectoryTest, ALockDirectoryAnotherUserMadeFirstNeitherWeakensNorDelaysTheSave) {
  // A user of this test alone, so that no lock directory of its own is left
  // from an earlier run.
  constexpr uid_t kLoneUser = 61004;
  constexpr gid_t kLoneGroup = 61004;
  MachineWideTurn turn(kLoneUser);
  ASSERT_TRUE(turn.Taken());
  const auto names_of_lone_user = [] {
    std::vector<std::string> names = {"/tmp/quipstack-" + std::to_string(kLoneUser),
                                      "/tmp/quipstack-g" + std::to_string(kLoneGroup)};
    for (int i = 0; i < pc::kLockDirectoryNames; ++i) names.push_back(pc::LockDirectoryName("/tmp", kLoneUser, i));
    return names;
  };
  for (const std::string& dir : names_of_lone_user()) fs::remove_all(dir);
  const fs::path node2 = scratch_.Path() / "node2";
  fs::create_directory(node2);
  WriteTestConfig(node2, false, 3);
  Own(door_, 0, kLoneGroup, 0775);
  Own(node2, 0, kLoneGroup, 0775);
  Own(door_ / "quipstak.dat", kLoneUser, kLoneGroup, 0644);
  Own(door_ / "quipstak.cfg", kLoneUser, kLoneGroup, 0644);
  fs::create_hard_link(door_ / "quipstak.dat", node2 / "quipstak.dat");
  // The first name a door of this version or an earlier one would take for
  // its user's locks, made by a reader and open to all.
  const std::string planted[] = {"/tmp/quipstack-" + std::to_string(kLoneUser),
                                 pc::LockDirectoryName("/tmp", kLoneUser, 0)};
  for (const std::string& dir : planted) {
    fs::create_directory(dir);
    Own(dir, kReader, kReaderGroup, 0777);
  }

  ReaderHoldingLock reader(kReader, kReaderGroup, door_ / "quipstak.dat");
  const char held = reader.held();
  DoorProcess::Options o = Caller();
  o.wrapper = {"setpriv", "--reuid=" + std::to_string(kLoneUser), "--regid=" + std::to_string(kLoneGroup),
               "--clear-groups", "--"};
  const auto start = std::chrono::steady_clock::now();
  const int code = CallAdding("Stored", o);
  const auto took = std::chrono::steady_clock::now() - start;
  reader.Release();
  std::string lock, why;
  const bool found = pc::LinkedFileLockPath(door_ / "quipstak.dat", lock, why);
  for (const std::string& dir : names_of_lone_user()) fs::remove_all(dir);

  ASSERT_EQ(held, '1') << "the reader could not even lock the wall; nothing was tried";
  EXPECT_EQ(code, 0) << DoorLog();
  EXPECT_LT(took, 8s) << "the save waited for the reader";
  EXPECT_EQ(ReadWholeFile(node2 / "quipstak.dat"), "Second line\r\nThird line\r\nStored\r\n") << DoorLog();
  ASSERT_TRUE(found) << why;
  EXPECT_EQ(fs::path(lock).parent_path(), pc::LockDirectoryName("/tmp", kLoneUser, 1)) << "a taken name was used";
}

// Another user makes the BBS user's consoles' directory in /tmp first: the
// door listens in the next name instead of turning the consoles off, and
// qsmon, run by the same user, looks there too.
TEST_F(SharedDirectoryTest, AConsolesDirectoryAnotherUserMadeFirstIsPassedOver) {
  constexpr uid_t kLoneUser = 61005;
  constexpr gid_t kLoneGroup = 61005;
  MachineWideTurn turn(kLoneUser);
  ASSERT_TRUE(turn.Taken());
  const std::string first = "/tmp/quipstack-" + std::to_string(kLoneUser);
  const auto forget = [&] {
    for (int i = 0; i < pc::kLockDirectoryNames; ++i) fs::remove_all(pc::OwnersDirectoryName(first, i));
  };
  forget();
  fs::create_directory(first);
  Own(first, kReader, kReaderGroup, 0777);
  Own(door_, 0, kLoneGroup, 0775);
  Own(door_ / "quipstak.cfg", kLoneUser, kLoneGroup, 0644);
  Own(door_ / "quipstak.dat", kLoneUser, kLoneGroup, 0644);
  DoorProcess::Options o = Caller();
  o.wrapper = {"setpriv", "--reuid=" + std::to_string(kLoneUser), "--regid=" + std::to_string(kLoneGroup),
               "--clear-groups", "--"};
  o.env["QS_MONITOR_DIR"] = "";  // the usual places
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("Yes", 3s)) << DoorLog();
  const fs::path socket = pc::OwnersDirectoryName(first, 1) + "/node0.sock";
  const bool listening = fs::is_socket(socket);

  // qsmon's choice, made as that user.
  const std::string chosen = ResultOfChild([&] {
    if (setgroups(0, nullptr) != 0 || setresgid(kLoneGroup, kLoneGroup, kLoneGroup) != 0 ||
        setresuid(kLoneUser, kLoneUser, kLoneUser) != 0) {
      return std::string("?");
    }
    const auto choice = pc::monitor::ConsoleDir("");
    return choice.dir ? choice.dir->path : std::string("none");
  });
  door.Type("n");
  door.Wait(5s);
  forget();

  EXPECT_TRUE(listening) << "no socket at " << socket << "\n" << DoorLog();
  EXPECT_EQ(chosen, pc::OwnersDirectoryName(first, 1));
  EXPECT_EQ(DoorLog().find("no console can attach"), std::string::npos) << DoorLog();
}

// A group member puts something else at the lock's name: the save is
// refused with the reason, and nothing there has its rights changed.
TEST_F(SharedDirectoryTest, ALockNameThatIsNoPlainFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    bool fifo;  // else another link of the wall
    const char* log_says;
  };
  const Case cases[] = {{"a FIFO", true, "is not a regular file"},
                        {"a hard link of the wall", false, "hard links, so it is another file's name too"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(door_);
    SetUp();
    const fs::path lock = door_ / "quipstak.dat.lck";
    if (c.fifo) {
      ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
      Own(lock, kPlanter, kBbsGroup, 0666);
    } else {
      fs::create_hard_link(door_ / "quipstak.dat", lock);
    }
    struct stat before {};
    ASSERT_EQ(lstat(lock.c_str(), &before), 0);
    EXPECT_EQ(CallAdding("Refused"), 5) << DoorLog();
    EXPECT_EQ(Wall(), kOldWall);
    EXPECT_NE(DoorLog().find(c.log_says), std::string::npos) << DoorLog();
    struct stat after {};
    ASSERT_EQ(lstat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "left where it is";
    EXPECT_EQ(after.st_mode, before.st_mode) << "the wall's readers keep their right";
    ForgetLinkedLock();
  }
}

TEST_F(SharedDirectoryTest, ALockFileRootMadeStillServesTheBbsUser) {
  // The sysop tries the door as root first; the BBS's own user comes after.
  DoorProcess::Options as_root = Caller();
  as_root.wrapper.clear();
  ASSERT_EQ(CallAdding("Root's", as_root), 0) << DoorLog();
  EXPECT_EQ(CallAdding("The user's"), 0) << DoorLog();
  EXPECT_EQ(Wall(), "Third line\r\nRoot's\r\nThe user's\r\n");
  struct stat st {};
  ASSERT_EQ(stat((door_ / "quipstak.dat.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kBbsUser);
  EXPECT_EQ(st.st_mode & 0777, 0660u);  // the wall's writers: its owner and group
}

TEST_F(SharedDirectoryTest, FilesTheDoorCreatesGetNoMoreThanTheUmaskAndTheDirectoryGrant) {
  struct Case {
    const char* umask_text;
    mode_t dir_mode;
    mode_t wall_mode;
  };
  const Case cases[] = {{"022", 0775, 0644}, {"002", 0775, 0664}, {"000", 0770, 0660}, {"077", 0775, 0600}};
  for (const Case& c : cases) {
    fs::remove(door_ / "quipstak.dat");
    fs::remove(door_ / "quipstak.dat.lck");
    Own(door_, 0, kBbsGroup, c.dir_mode);
    DoorProcess::Options o = Caller();
    o.wrapper.insert(o.wrapper.begin(), {"sh", "-c", std::string("umask ") + c.umask_text + "; exec \"$@\"", "sh"});
    EXPECT_EQ(CallAdding("New", o), 0) << c.umask_text;
    struct stat st {};
    ASSERT_EQ(stat((door_ / "quipstak.dat").c_str(), &st), 0) << c.umask_text;
    EXPECT_EQ(st.st_mode & 0777, c.wall_mode) << "umask " << c.umask_text;
    EXPECT_EQ(st.st_uid, kBbsUser);
  }
}

// The door's files as devices and FIFOs, which need no second user.
class DeviceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestConfig(dir_, false, 3);
    std::ofstream(dir_ / "quipstak.dat", std::ios::binary) << kOldWall;
  }
  ScratchDir scratch_{"qs-device"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(DeviceFileTest, ADeviceOrFifoEndsTheDoorPromptlyWithItsMessage) {
  struct Case {
    const char* name;
    const char* device;  // a FIFO when null
    int exit_code;
    const char* caller_sees;
  };
  const Case cases[] = {
      {"quipstak.dat", nullptr, 5, ""},
      {"quipstak.dat", "/dev/zero", 5, ""},
      {"qsheader.ans", "/dev/zero", 0, "Test wall"},
      {"qsheader.ans", nullptr, 0, "Test wall"},
      {"quipstak.cfg", nullptr, 0, ""},
      {"quipstak.cfg", "/dev/zero", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.name) + " as " + (c.device ? c.device : "a FIFO");
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    SetUp();
    fs::remove(dir_ / c.name);
    if (c.device) {
      fs::create_symlink(c.device, dir_ / c.name);
    } else {
      ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0666), 0);
    }
    DoorProcess::Options o;
    o.directory = dir_;
    o.args = {"/1", "/38400", "Test", "Caller"};
    DoorProcess door(o);
    if (door.WaitFor("Yes", 3s)) door.Type("n");
    EXPECT_EQ(door.Wait(3s), c.exit_code) << what;
    EXPECT_NE(door.Output().find(c.caller_sees), std::string::npos) << what;
    const std::string log = ReadWholeFile(dir_ / "door.stderr");
    EXPECT_NE(log.find("is not a regular file"), std::string::npos) << what << "\n" << log;
  }
}

// ---- a caller flooding the line -------------------------------------------

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

TEST_F(DeviceFileTest, ANegotiationFloodKeepsTheDoorSmallAndSigtermStillEndsIt) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc to read the resident memory from";
  struct Case {
    const char* what;
    std::string pattern;  // sent again and again, never reading the answers
  };
  std::string every_option;
  for (int opt = 0; opt < 256; ++opt) every_option += std::string("\xFF\xFD") + static_cast<char>(opt);
  const Case cases[] = {
      {"refused options asked for again", every_option},
      {"an offered option turned off and on", "\xFF\xFE\x01\xFF\xFD\x01\xFF\xFC\x03\xFF\xFB\x03"},
      {"a subnegotiation that never ends", "\xFF\xFA\x18" + std::string(600, 'x')},
  };
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    constexpr int kDoorSide = 9;
    ASSERT_EQ(dup2(sv[1], kDoorSide), kDoorSide);
    close(sv[1]);
    DoorProcess::Options o;
    o.directory = dir_;
    o.line = "pty";
    // Under AddressSanitizer freed memory is held back for a while, which a
    // busy door would count as resident; without it the figure is the door's.
    o.env = {{"FOSSIL_COM1", "fd:" + std::to_string(kDoorSide)}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}};
    o.args = {"/1", "/38400", "Test", "Caller"};
    DoorProcess door(o);
    close(kDoorSide);
    // The door is at its question before the flood starts.
    std::string seen;
    const auto ready_by = std::chrono::steady_clock::now() + 5s;
    while (seen.find("Yes") == std::string::npos && std::chrono::steady_clock::now() < ready_by) {
      char buf[4096];
      const ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
      else std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(seen.find("Yes"), std::string::npos) << c.what;
    const long before_kb = ResidentKb(door.Pid());
    ASSERT_GT(before_kb, 0) << c.what << ": the door's resident size cannot be read";

    // Every reading must succeed: one that fails (the door gone) is no
    // evidence that the door stayed small.
    long most_kb = before_kb;
    bool every_reading = true;
    const auto measure = [&] {
      const long kb = ResidentKb(door.Pid());
      every_reading = every_reading && kb > 0;
      most_kb = std::max(most_kb, kb);
    };
    std::string burst;
    while (burst.size() < 65536) burst += c.pattern;
    const auto flood_until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < flood_until) {
      (void)!send(sv[0], burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      measure();
      std::this_thread::sleep_for(1ms);
    }
    measure();
    EXPECT_TRUE(every_reading) << c.what << ": the resident size could not be read during the flood";
    const auto signalled = std::chrono::steady_clock::now();
    door.Signal(SIGTERM);
    const int code = door.Wait(3s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    close(sv[0]);

    EXPECT_EQ(code, 0) << c.what;
    EXPECT_LT(took, 1s) << c.what;
    // The door's own size is what it was, give or take a few pages.
    EXPECT_LT(most_kb - before_kb, 4096) << c.what << ": " << before_kb << " kB before, " << most_kb << " kB at most";
    RecordProperty(std::string("rss_kb_growth_") + std::to_string(&c - cases), std::to_string(most_kb - before_kb));
    std::printf("%s: resident %ld kB before the flood, %ld kB at most during it\n", c.what, before_kb, most_kb);
  }
}

}  // namespace

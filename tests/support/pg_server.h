// A PostgreSQL server of the test's own: initdb into a scratch directory,
// listening only on a Unix socket there, stopped at the end. Run as root
// (as CI does), the server runs as an unprivileged user, since PostgreSQL
// refuses root. The superuser "postgres" logs in without a password over
// that socket; every other role with its SCRAM password.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class PgServer {
 public:
  static constexpr uid_t kServerUser = 65534;  // nobody, by number
  static constexpr const char* kPort = "5432";

  // Where initdb, pg_ctl and postgres are; empty when they are not here.
  static std::string BinDir() {
    namespace fs = std::filesystem;
    if (const char* given = std::getenv("QS_PG_BINDIR"); given && fs::exists(fs::path(given) / "initdb")) {
      return given;
    }
    std::error_code ec;
    std::string best;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      const fs::path bin = entry.path() / "bin";
      if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
    }
    return best;
  }

  explicit PgServer(std::filesystem::path dir) : dir_(std::move(dir)), bin_(BinDir()) {}
  ~PgServer() { Stop(); }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // initdb and the first start; false with what went wrong.
  bool Create(std::string& error) {
    namespace fs = std::filesystem;
    fs::create_directories(Home());
    if (getuid() == 0) {
      chown(Home().c_str(), kServerUser, kServerUser);
      chmod(dir_.c_str(), 0755);
    }
    if (Run({bin_ + "/initdb", "-D", Data().string(), "-U", "postgres", "--auth=trust", "--encoding=UTF8",
             "--locale=C", "--no-sync"}) != 0) {
      error = "initdb failed: " + Log();
      return false;
    }
    std::ofstream(Data() / "pg_hba.conf", std::ios::trunc) << "local all postgres trust\n"
                                                           << "local all all scram-sha-256\n";
    return Start(error);
  }

  bool Start(std::string& error) {
    const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + Home().string() +
                                "' -c port=" + kPort + " -c fsync=off -c synchronous_commit=off -c max_connections=60";
    if (Run({bin_ + "/pg_ctl", "-D", Data().string(), "-l", (Home() / "server.log").string(), "-w", "-t", "60", "-o",
             options, "start"}) != 0) {
      error = "the server did not start: " + Log();
      return false;
    }
    running_ = true;
    return true;
  }

  void Stop() {
    if (!running_) return;
    Run({bin_ + "/pg_ctl", "-D", Data().string(), "-m", "fast", "-w", "stop"});
    running_ = false;
  }

  // The server's main process, to stop it answering (SIGSTOP) and go on.
  pid_t MainProcess() const {
    std::ifstream in(Data() / "postmaster.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }

  std::string Conninfo(const std::string& user = "postgres") const {
    return "host=" + Home().string() + " port=" + kPort + " dbname=postgres user=" + user;
  }

  const std::filesystem::path& Dir() const { return dir_; }
  // The server's whole log (with log_statement on, what a role ran).
  std::string WholeLog() const {
    std::ifstream in(Home() / "server.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The end of the server's log, for a test that failed.
  std::string Log() const {
    std::ifstream in(Home() / "server.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
  }

 private:
  std::filesystem::path Home() const { return dir_ / "pg"; }
  std::filesystem::path Data() const { return Home() / "data"; }
  // Runs a server program as the server's user; its exit code.
  int Run(const std::vector<std::string>& args) const {
    std::fflush(nullptr);  // or the child would write out what the parent had buffered
    const pid_t pid = fork();
    if (pid == 0) {
      if (getuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kServerUser, kServerUser, kServerUser) != 0 ||
            setresuid(kServerUser, kServerUser, kServerUser) != 0) {
          _exit(126);
        }
      }
      setenv("LC_ALL", "C", 1);
      unsetenv("PGDATA");
      if (chdir(Home().c_str()) != 0) _exit(126);
      const std::string log = (Home() / "tool.log").string();
      FILE* out = std::freopen(log.c_str(), "a", stdout);
      if (out) dup2(fileno(stdout), 2);
      std::vector<char*> argv;
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::filesystem::path dir_;
  std::string bin_;
  bool running_ = false;
};

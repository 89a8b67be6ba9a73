#include "calculator/confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace pellix::calculation {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t kArch = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t kArch = AUDIT_ARCH_PPC64LE;
#else
#define PELLIX_NO_SYSCALL_FILTER 1
#endif

// Address space, far above what the definitions and any sound calculation
// take (about 40 MiB): a matrix of millions of cells fails here instead of
// taking the desktop's memory.
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
// Processor time over the helper's whole life; past it the program starts
// a fresh one, so a calculation that ignores every stop still ends.
constexpr rlim_t kProcessorSeconds = 300;
// The definitions are read one file at a time.
constexpr rlim_t kOpenFiles = 32;

void limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  setrlimit(resource, &value);
}

#ifndef PELLIX_NO_SYSCALL_FILTER

// A classic BPF program over the system call's number and arguments.
class Filter {
public:
  Filter() {
    load(offsetof(seccomp_data, arch));
    jump(BPF_JEQ, kArch, 1, 0);
    ret(SECCOMP_RET_KILL_PROCESS);
    load_number();
#if defined(__x86_64__)
    // The x32 numbers of the same calls.
    jump(BPF_JGE, 0x40000000u, 0, 1);
    ret(SECCOMP_RET_ERRNO | ENOSYS);
#endif
  }

  void refuse(long number, int error) {
    jump(BPF_JEQ, static_cast<std::uint32_t>(number), 0, 1);
    ret(SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
  }

  // Refused when `test` (BPF_JEQ, BPF_JSET) of argument `arg` against `k`
  // comes out as `refused_when`. Only the argument's low 32 bits are read:
  // all that flags and a pid have.
  void refuse_by_argument(long number, int arg, std::uint16_t test, std::uint32_t k, bool refused_when, int error) {
    jump(BPF_JEQ, static_cast<std::uint32_t>(number), 0, 4);
    load(argument(arg));
    jump(test, k, refused_when ? 0 : 1, refused_when ? 1 : 0);
    ret(SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
    load_number();
  }

  bool install() {
    ret(SECCOMP_RET_ALLOW);
    sock_fprog program{static_cast<unsigned short>(code_.size()), code_.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  }

private:
  static std::uint32_t argument(int index) {
    auto offset = offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(index);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    offset += 4;
#endif
    return static_cast<std::uint32_t>(offset);
  }
  void statement(std::uint16_t code, std::uint32_t k) { code_.push_back(BPF_STMT(code, k)); }
  void load(std::uint32_t offset) { statement(BPF_LD | BPF_W | BPF_ABS, offset); }
  void load_number() { load(offsetof(seccomp_data, nr)); }
  void ret(std::uint32_t action) { statement(BPF_RET | BPF_K, action); }
  void jump(std::uint16_t op, std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
    code_.push_back(BPF_JUMP(BPF_JMP | op | BPF_K, k, if_true, if_false));
  }

  std::vector<sock_filter> code_;
};

#endif

} // namespace

bool confine_before_loading() {
  limit(RLIMIT_AS, kAddressSpace, kAddressSpace);
  limit(RLIMIT_CPU, kProcessorSeconds, kProcessorSeconds + 5);
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_NOFILE, kOpenFiles, kOpenFiles);
  // RLIMIT_NPROC counts every process and thread of the user, the
  // library's own calculation thread among them: the filter below refuses
  // new processes instead.
  close_range(3, ~0u, 0);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
#ifdef PELLIX_NO_SYSCALL_FILTER
  return true;
#else
  Filter filter;
  // Programs and processes: only threads of this one (the library's).
  for (long number : {long{SYS_execve}, long{SYS_execveat}, long{SYS_ptrace}, long{SYS_process_vm_readv},
                      long{SYS_process_vm_writev}, long{SYS_pidfd_open}, long{SYS_pidfd_send_signal}, long{SYS_tkill}})
    filter.refuse(number, EPERM);
#ifdef SYS_fork
  filter.refuse(SYS_fork, EPERM);
  filter.refuse(SYS_vfork, EPERM);
#endif
  // glibc tries clone3 first and falls back to clone, whose flags we can read.
  filter.refuse(SYS_clone3, ENOSYS);
  filter.refuse_by_argument(SYS_clone, 0, BPF_JSET, CLONE_THREAD, false, EPERM);
  // Signals to this process only (abort, the library's thread).
  const auto self = static_cast<std::uint32_t>(getpid());
  for (long number : {long{SYS_kill}, long{SYS_tgkill}, long{SYS_rt_sigqueueinfo}, long{SYS_rt_tgsigqueueinfo}})
    filter.refuse_by_argument(number, 0, BPF_JEQ, self, false, EPERM);
  // The network, and io_uring, which opens files past this filter.
  for (long number : {long{SYS_socket}, long{SYS_socketpair}, long{SYS_io_uring_setup}, long{SYS_io_uring_enter},
                      long{SYS_io_uring_register}})
    filter.refuse(number, ENOSYS);
#ifdef SYS_socketcall
  filter.refuse(SYS_socketcall, ENOSYS);
#endif
  // Files are read, never created, written or changed.
  constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  filter.refuse_by_argument(SYS_openat, 2, BPF_JSET, kWriting, true, EACCES);
  filter.refuse(SYS_openat2, ENOSYS);
  filter.refuse(SYS_open_by_handle_at, EPERM);
  for (long number : {long{SYS_unlinkat}, long{SYS_renameat2}, long{SYS_mkdirat}, long{SYS_linkat}, long{SYS_symlinkat},
                      long{SYS_fchmod}, long{SYS_fchmodat}, long{SYS_fchown}, long{SYS_fchownat}, long{SYS_truncate},
                      long{SYS_ftruncate}, long{SYS_mknodat}, long{SYS_utimensat}, long{SYS_setxattr},
                      long{SYS_lsetxattr}, long{SYS_fsetxattr}, long{SYS_removexattr}, long{SYS_lremovexattr},
                      long{SYS_fremovexattr}, long{SYS_mount}, long{SYS_umount2}, long{SYS_chroot}})
    filter.refuse(number, EPERM);
#ifdef SYS_open
  filter.refuse_by_argument(SYS_open, 1, BPF_JSET, kWriting, true, EACCES);
  filter.refuse(SYS_creat, EACCES);
  for (long number : {long{SYS_unlink}, long{SYS_rename}, long{SYS_renameat}, long{SYS_mkdir}, long{SYS_rmdir},
                      long{SYS_link}, long{SYS_symlink}, long{SYS_chmod}, long{SYS_chown}, long{SYS_lchown},
                      long{SYS_mknod}, long{SYS_utime}, long{SYS_utimes}, long{SYS_futimesat}})
    filter.refuse(number, EPERM);
#endif
  return filter.install();
#endif
}

bool confine_after_loading() {
#ifdef PELLIX_NO_SYSCALL_FILTER
  return true;
#else
  Filter filter;
  filter.refuse(SYS_openat, EACCES);
#ifdef SYS_open
  filter.refuse(SYS_open, EACCES);
#endif
  return filter.install();
#endif
}

void exit_with_parent() {
  // The program's end closes the other end of our input; waiting for that
  // costs no wake-up. (The parent-death signal would follow the thread that
  // started us, one of the program's pool threads, which GLib ends when idle.)
  std::thread([] {
    pollfd input{0, POLLRDHUP, 0};
    while (poll(&input, 1, -1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }).detach();
}

} // namespace pellix::calculation

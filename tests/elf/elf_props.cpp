// What the loaders of the devices ask of the shared objects they load, read
// from the objects' program headers and dynamic section: LOAD segments
// aligned to the largest page the target may run with (16 KiB for 64-bit,
// Android 15; 4 KiB for 32-bit), full RELRO (a GNU_RELRO segment and
// BIND_NOW), no text relocations, a stack that is not executable, and no
// thread-local storage, whose cost differs per platform and which the
// library does without. The objects are read as files, so the checks run
// the same for every architecture built.
#include <elf.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct fault {
  std::string
      kind;  // load-align, no-relro, lazy-binding, textrel, exec-stack, tls
  std::string detail;
};

struct report {
  std::string error;  // not an ELF object this checker can read
  int bits = 0;
  std::vector<fault> faults;
  std::vector<std::string> needed;

  std::vector<std::string> kinds() const {  // each kind once, sorted
    std::vector<std::string> k;
    for (const fault &f : faults) k.push_back(f.kind);
    std::sort(k.begin(), k.end());
    k.erase(std::unique(k.begin(), k.end()), k.end());
    return k;
  }
  std::string describe() const {
    std::string s = error;
    for (const fault &f : faults) s += "\n  " + f.kind + ": " + f.detail;
    return s;
  }
};

template <class T>
bool read_at(const std::vector<unsigned char> &f, uint64_t off, T *out) {
  if (off > f.size() || f.size() - off < sizeof(T)) return false;
  memcpy(out, f.data() + off, sizeof(T));
  return true;
}

std::string hex(uint64_t v) {
  char b[32];
  snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
  return b;
}

template <class Ehdr, class Phdr, class Dyn>
void inspect(const std::vector<unsigned char> &f, uint64_t page, report &r) {
  Ehdr eh;
  read_at(f, 0, &eh);
  if (eh.e_type != ET_DYN) {
    r.error = "not a shared object";
    return;
  }
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0) {
    r.error = "no program headers";
    return;
  }
  std::vector<Phdr> ph(eh.e_phnum);
  for (size_t i = 0; i < ph.size(); i++)
    if (!read_at(f, eh.e_phoff + i * sizeof(Phdr), &ph[i])) {
      r.error = "program headers past the end of the file";
      return;
    }

  bool relro = false, stack = false, loads = false;
  const Phdr *dyn = nullptr;
  for (const Phdr &p : ph) {
    switch (p.p_type) {
      case PT_LOAD:
        loads = true;
        if (p.p_align < page)
          r.faults.push_back({"load-align", "LOAD at " + hex(p.p_vaddr) +
                                                " aligned to " +
                                                hex(p.p_align) +
                                                ", pages may be " + hex(page)});
        else if ((p.p_vaddr - p.p_offset) % p.p_align != 0)
          r.faults.push_back({"load-align", "LOAD at " + hex(p.p_vaddr) +
                                                " and its file offset " +
                                                hex(p.p_offset) + " disagree"});
        break;
      case PT_GNU_RELRO:
        relro = true;
        break;
      case PT_GNU_STACK:
        stack = true;
        if (p.p_flags & PF_X)
          r.faults.push_back({"exec-stack", "GNU_STACK is executable"});
        break;
      case PT_TLS:
        r.faults.push_back(
            {"tls", "a TLS segment of " + hex(p.p_memsz) + " bytes"});
        break;
      case PT_DYNAMIC:
        dyn = &p;
        break;
    }
  }
  if (!loads) r.error = "no LOAD segment";
  if (!relro) r.faults.push_back({"no-relro", "no GNU_RELRO segment"});
  // Without the header the loader of older systems makes the stack executable.
  if (!stack) r.faults.push_back({"exec-stack", "no GNU_STACK header"});
  if (!dyn) {
    r.error = "no dynamic section";
    return;
  }

  bool now = false, textrel = false;
  uint64_t strtab = 0;
  std::vector<uint64_t> needed;
  for (uint64_t off = dyn->p_offset;
       off + sizeof(Dyn) <= dyn->p_offset + dyn->p_filesz; off += sizeof(Dyn)) {
    Dyn d;
    if (!read_at(f, off, &d) || d.d_tag == DT_NULL) break;
    switch (d.d_tag) {
      case DT_BIND_NOW:
        now = true;
        break;
      case DT_FLAGS:
        if (d.d_un.d_val & DF_BIND_NOW) now = true;
        if (d.d_un.d_val & DF_TEXTREL) textrel = true;
        break;
      case DT_FLAGS_1:
        if (d.d_un.d_val & DF_1_NOW) now = true;
        break;
      case DT_TEXTREL:
        textrel = true;
        break;
      case DT_NEEDED:
        needed.push_back(d.d_un.d_val);
        break;
      case DT_STRTAB:
        strtab = d.d_un.d_ptr;
        break;
    }
  }
  if (!now)
    r.faults.push_back(
        {"lazy-binding",
         "no BIND_NOW: RELRO is partial, the GOT stays writable"});
  if (textrel)
    r.faults.push_back({"textrel", "relocations in read-only segments"});

  // DT_STRTAB is an address: find the file offset through its LOAD segment.
  for (const Phdr &p : ph) {
    if (p.p_type != PT_LOAD || strtab < p.p_vaddr ||
        strtab >= p.p_vaddr + p.p_filesz)
      continue;
    uint64_t base = strtab - p.p_vaddr + p.p_offset;
    for (uint64_t n : needed) {
      std::string name;
      for (uint64_t i = base + n; i < f.size() && f[i]; i++)
        name += static_cast<char>(f[i]);
      r.needed.push_back(name);
    }
  }
}

report check(const std::string &path) {
  report r;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (f.size() < EI_NIDENT || memcmp(f.data(), ELFMAG, SELFMAG) != 0) {
    r.error = "not an ELF file: " + path;
    return r;
  }
  if (f[EI_DATA] != ELFDATA2LSB) {  // every target built is little-endian
    r.error = "not little-endian";
    return r;
  }
  if (f[EI_CLASS] == ELFCLASS64 && f.size() >= sizeof(Elf64_Ehdr)) {
    r.bits = 64;
    inspect<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(f, 16384, r);
  } else if (f[EI_CLASS] == ELFCLASS32 && f.size() >= sizeof(Elf32_Ehdr)) {
    r.bits = 32;
    inspect<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(f, 4096, r);
  } else {
    r.error = "unknown ELF class";
  }
  return r;
}

// The dynamic loader itself in NEEDED is what thread-local storage brings on
// x86_64 (__tls_get_addr).
bool names_loader(const std::string &lib) {
  return lib.rfind("ld-linux", 0) == 0 || lib.rfind("ld.so", 0) == 0 ||
         lib.rfind("ld64.so", 0) == 0;
}

TEST(ElfProps, ShippedObjectsMeetTheLoadersRules) {
  std::vector<std::string> objects = {ELF_LIBRARY};
  if (*ELF_JNI_LIBRARY) objects.push_back(ELF_JNI_LIBRARY);
  for (const std::string &o : objects) {
    SCOPED_TRACE(o);
    report r = check(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.bits, static_cast<int>(8 * sizeof(void *)));
    EXPECT_TRUE(r.faults.empty()) << r.describe();
    EXPECT_FALSE(r.needed.empty());
    for (const std::string &n : r.needed) EXPECT_FALSE(names_loader(n)) << n;
  }
#ifndef ELF_SANITIZED  // the sanitizer runtimes bring the C++ runtime along
  // The library's own dependencies: the C library, yyjson when it is shared,
  // and where the target wants them (32-bit ARM) libm and the compiler's
  // arithmetic helpers; never the C++ runtime.
  for (const std::string &n : check(ELF_LIBRARY).needed) {
    bool allowed = false;
    for (const char *p :
         {"libc.so.", "libm.so.", "libgcc_s.so.", "libyyjson.so"})
      allowed = allowed || n.rfind(p, 0) == 0;
    EXPECT_TRUE(allowed) << n;
  }
#endif
}

// The checker finds each fault, and only that one, in an object built to
// carry it; the object built with the project's flags alone has none.
TEST(ElfProps, EachFaultIsFound) {
  const struct {
    const char *fixture;
    std::vector<std::string> kinds;
  } cases[] = {
      {"good", {}},
      {"lazy", {"lazy-binding"}},
      {"norelro", {"no-relro"}},
      {"execstack", {"exec-stack"}},
      {"smallpage", {"load-align"}},
      {"tls", {"tls"}},
      {"textrel", {"textrel"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fixture);
    report r = check(std::string(ELF_FIXTURE_DIR) + "/lib" + c.fixture + ".so");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.kinds(), c.kinds) << r.describe();
  }
}

TEST(ElfProps, WhatIsNoSharedObjectIsSaidSo) {
  const struct {
    const char *path;
    const char *error;
  } cases[] = {
      {ELF_SOURCE, "not an ELF file: " ELF_SOURCE},
      {ELF_FIXTURE_DIR "/missing.so",
       "not an ELF file: " ELF_FIXTURE_DIR "/missing.so"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(check(c.path).error, c.error);
  }
}

}  // namespace

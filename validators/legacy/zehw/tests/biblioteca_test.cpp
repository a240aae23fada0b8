// The library as the core binds it: loaded by name, and gone from the
// process once the handle is released, so that a later validation starts
// from a fresh copy of the library.
#include "platform/loader.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

const std::string kCaminho = (std::filesystem::path(QND_OUTPUT_DIR) / "libTesvarin.so").string();

bool carregada() {
    void* h = ::dlopen(kCaminho.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}

TEST(Tesvarin, UnloadsWhenTheLastHandleGoes) {
    ASSERT_FALSE(carregada());
    {
        const qnd::Library lib = qnd::Library::open("TESVARIN.DLL");
        ASSERT_TRUE(lib.ok()) << lib.error();
        EXPECT_TRUE(carregada());
    }
    EXPECT_FALSE(carregada()) << "something in the library keeps it loaded (a unique symbol, a thread-local "
                                 "with a destructor, a registered exit handler)";
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "editor/macros.h"
#include "editor/profile.h"

#include <gtest/gtest.h>

using namespace editor;

namespace {
struct MacroProfile : ::testing::Test {
    MemoryProfile store;
    void SetUp() override { set_profile(store.profile()); }
    // Reads the store directly, without load_macros, so a test sees what was really written.
    // "<absent>" keeps a missing key apart from one that holds an empty text.
    std::string value(const std::string& key) {
        auto it = store.values.find({"Macros", key});
        return it == store.values.end() ? "<absent>" : it->second;
    }
    std::vector<std::string> names(const MacroList& list) {
        std::vector<std::string> n;
        for (const auto& e : list.entries)
            n.push_back(e.name);
        return n;
    }
};
} // namespace

TEST_F(MacroProfile, LoadSplitsSortsAndSkipsEmptyNames) {
    store.values[{"Macros", "MacroNames"}] = "beta,,Alpha,gamma,";
    store.values[{"Macros", "Alpha"}] = "\\alpha";
    store.values[{"Macros", "beta"}] = "\\beta\r\nline 2";
    MacroList list = load_macros();
    EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(list.entries[1].text, "\\beta\r\nline 2");
    EXPECT_EQ(list.entries[2].text, ""); // no key of its own
    EXPECT_TRUE(load_macros().entries.size() == 3);

    store.values.clear();
    EXPECT_TRUE(load_macros().entries.empty());
}

TEST_F(MacroProfile, InsertReplacesOnlyTheSameName) {
    MacroList list;
    store_macro(list, "fig", "first");
    EXPECT_EQ(value("MacroNames"), "fig");
    EXPECT_EQ(value("fig"), "first");

    store_macro(list, "f", "short"); // a name that begins another is a macro of its own
    EXPECT_EQ(names(list), (std::vector<std::string>{"f", "fig"}));
    EXPECT_EQ(value("fig"), "first");
    EXPECT_EQ(value("f"), "short");
    store_macro(list, "FIG", "second"); // the same name, in other case
    EXPECT_EQ(names(list), (std::vector<std::string>{"f", "fig"}));
    EXPECT_EQ(value("fig"), "second");
    EXPECT_EQ(value("LastMacro"), "FIG");
    MacroList again = load_macros();
    EXPECT_EQ(find_macro(again, last_macro_name()), 1); // selects fig at the next opening

    store_macro(list, "Zed", "z");
    store_macro(list, "b", "bee");
    EXPECT_EQ(value("MacroNames"), "b,f,fig,Zed");
}

// Names are joined without escaping, so a comma inside one reads as a separator at the next load.
TEST_F(MacroProfile, CommaInNameBecomesTwoNames) {
    MacroList list;
    store_macro(list, "x,y", "text");
    EXPECT_EQ(value("MacroNames"), "x,y");
    MacroList loaded = load_macros();
    EXPECT_EQ(names(loaded), (std::vector<std::string>{"x", "y"}));
}

TEST_F(MacroProfile, DeleteKeepsOwnKeyAndEmptiesTheList) {
    MacroList list;
    store_macro(list, "only", "text");
    EXPECT_FALSE(delete_macro(list, "ON")); // only the macro of that name goes
    EXPECT_TRUE(delete_macro(list, "ONLY"));
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(value("MacroNames"), "");
    EXPECT_EQ(value("only"), "text");
    EXPECT_FALSE(delete_macro(list, "none"));
}

// Shared keys make the write order visible: LastMacro first, then the macro texts, then
// MacroNames.
TEST_F(MacroProfile, ReservedNamesShareKeysLaterWriteWins) {
    MacroList list;
    store_macro(list, "LastMacro", "macro text");
    EXPECT_EQ(value("LastMacro"), "macro text"); // saving the macros came after LastMacro
    store_macro(list, "MacroNames", "names text");
    EXPECT_EQ(value("MacroNames"), "LastMacro,MacroNames"); // the list is written last
}

TEST_F(MacroProfile, NamelessMacroIsNotKept) {
    MacroList list;
    // When nothing is stored, the result equals the number of entries: 0 here, 1 further down.
    EXPECT_EQ(store_macro(list, "", "text"), 0u);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(value("MacroNames"), "");
    // An empty name field names no macro: neither Insert nor Delete touches the first one.
    store_macro(list, "a", "1");
    EXPECT_EQ(store_macro(list, "", "2"), 1u);
    EXPECT_EQ(value("a"), "1");
    EXPECT_EQ(value("LastMacro"), "");
    EXPECT_FALSE(delete_macro(list, ""));
    EXPECT_EQ(value("MacroNames"), "a");
    // An empty name would be a prefix of every macro, so find_macro has to turn it down itself.
    EXPECT_EQ(find_macro(load_macros(), last_macro_name()), -1); // nothing selected on opening
}

/*
 * Tests the small helpers that choose a grammar from a file's path and first line: the extension
 * and file name of a path, the exact alias table, the interpreter named by a shebang, Emacs and
 * Vim mode lines, and the table from program names to grammars. Each helper is fed a table of
 * inputs with the result it must give, and the last test loads a KSyntaxHighlighting repository to
 * check that every grammar the table names really exists there.
 */
#include "highlight/grammar_hints.h"

#include <gtest/gtest.h>

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>

namespace quor::highlight {
namespace {

using Opt = std::optional<std::string>;

// A leading dot marks a hidden file, not an extension: ".zshrc" has none while ".config.json"
// gives "json"; a trailing dot gives an empty extension, which differs from none, and ".." has
// none.
TEST(GrammarHints, ExtensionFollowsTheLastDotButNotALeadingOne) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> ext;
  } cases[] = {
      {"app.mjs", "mjs"},       {"archive.tar.gz", "gz"},   {".zshrc", std::nullopt},
      {".config.json", "json"}, {"Makefile", std::nullopt}, {"a.", ""},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_of(c.name), c.ext) << c.name;
  // The file name is what follows the last slash, and a path without a slash is returned whole.
  EXPECT_EQ(file_name_of("src/web/app.mjs"), "app.mjs");
  EXPECT_EQ(file_name_of("Makefile"), "Makefile");
}

// Only exact matches are aliased; an unknown or differently cased extension comes back unchanged
// rather than empty.
TEST(GrammarHints, AliasesAreExactAndCaseSensitive) {
  EXPECT_EQ(alias_extension("mjs"), "js");
  EXPECT_EQ(alias_extension("zshrc"), "sh");
  EXPECT_EQ(alias_extension("json5"), "json");
  EXPECT_EQ(alias_extension("MJS"), "MJS");
  EXPECT_EQ(alias_extension("rs"), "rs");
}

TEST(GrammarHints, ShebangNamesTheInterpreter) {
  struct Case {
    std::string_view line;
    Opt program;
  } cases[] = {
      {"#!/bin/sh", "sh"},
      {"#! /bin/bash -e", "bash"},
      {"#!/usr/bin/env python3", "python3"},
      {"#!/usr/bin/env -S node --flag", "node"},
      {"#!/usr/bin/env -Snode --flag", "node"},
      {"#!/usr/bin/env -i LANG=C -u HOME ruby -w", "ruby"},
      {"#!/usr/local/bin/python3.11\r", "python3.11"},
      {"\xEF\xBB\xBF#!/bin/zsh", "zsh"},
      {"#!/usr/bin/env", std::nullopt},
      {"#!", std::nullopt},
      {"# not a shebang", std::nullopt},
      {"", std::nullopt},
  };
  // Through env, options and NAME=value assignments are skipped, so "-i LANG=C -u HOME ruby -w"
  // gives "ruby", and "-S" may be joined to its program; a trailing carriage return is dropped,
  // and env alone or a bare "#!" names nothing.
  for (const Case& c : cases) EXPECT_EQ(shebang_interpreter(c.line), c.program) << c.line;
  // A trailing run of digits and dots is cut off, but a name made only of digits is kept whole.
  EXPECT_EQ(without_version("python3.11"), "python");
  EXPECT_EQ(without_version("lua5.4"), "lua");
  EXPECT_EQ(without_version("42"), "42");
}

TEST(GrammarHints, ModeLinesOfBothEditors) {
  struct Case {
    std::string_view line;
    Opt mode;
  } cases[] = {
      {"# -*- mode: python -*-", "python"},
      {"/* -*- Mode: C++; indent-tabs-mode: nil -*- */", "c++"},
      {"# -*- coding: utf-8; mode: Ruby -*-", "ruby"},
      {";; -*- lisp -*-", "lisp"},
      {"# -*- coding: utf-8 -*-", std::nullopt},
      {"# vim: set ft=python:", "python"},
      {"# vim: ft=sh", "sh"},
      {"// vim600: set filetype=cpp ts=4 :", "cpp"},
      {"# vi:syntax=perl:sw=2", "perl"},
      {"# vim: ts=4 sw=4", std::nullopt},
      {"a review: ft=sh", std::nullopt},  // "review:" is not a mode line
      {"plain text", std::nullopt},
  };
  // An Emacs line matches "mode:" in any case and lowers the name, or takes a lone word between
  // the markers; a Vim line needs a vi or vim marker word before ft, filetype or syntax.
  for (const Case& c : cases) EXPECT_EQ(mode_line_name(c.line), c.mode) << c.line;
}

TEST(GrammarHints, OnlyAPrefixOfAHugeFirstLineIsRead) {
  // Five million bytes show the line is not scanned to its end: the shebang at the start is found,
  // while a mode line placed past the read prefix is never seen.
  std::string line = "#!/bin/sh " + std::string(5'000'000, 'x') + " -*- mode: python -*-";
  EXPECT_EQ(shebang_interpreter(line), "sh");
  EXPECT_EQ(mode_line_name(std::string(5'000'000, ' ') + "-*- python -*-"), std::nullopt);
}

// A misspelt grammar name in the table would silently leave those scripts uncoloured.
TEST(GrammarHints, EveryProgramMapsToAnExistingGrammar) {
  KSyntaxHighlighting::Repository repo;
  // Lookups lower the program name before searching, so an upper-case key could never be matched.
  for (const NameToGrammar& e : program_grammars()) {
    EXPECT_TRUE(repo.definitionForName(QString::fromUtf8(e.grammar.data(), int(e.grammar.size()))).isValid())
        << e.name << " -> " << e.grammar;
    EXPECT_EQ(ascii_lower(e.name), e.name) << "table keys are looked up in lower case";
  }
  // These names are looked up outside the table, so each is checked the same way against the
  // repository.
  for (std::string_view g : {"XML", "PHP (HTML)", "HTML"}) {
    EXPECT_TRUE(repo.definitionForName(QString::fromUtf8(g.data(), int(g.size()))).isValid()) << g;
  }
}

}  // namespace
}  // namespace quor::highlight

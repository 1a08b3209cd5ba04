// What a path and a first line say about a file's language, before any grammar is asked.
//
// Pure text handling, no grammar library: the file name and its extension (with our alias
// table), the interpreter of a #! line and the mode of an editor mode line. The engine
// (highlight.cpp) turns these hints into a grammar in a fixed order:
//
//   "src/app.mjs"                        extension "mjs" -> alias "js"
//   "#!/usr/bin/env -S node --flag"      interpreter "node"
//   "# -*- mode: python; coding: utf-8 -*-"   mode "python"
//   "# vim: set ft=sh:"                  mode "sh"
//
// Only a bounded prefix of the first line is read: it may be a 50 MB minified bundle.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::highlight {

// Bytes of the first line that the #! and mode-line parsers look at.
inline constexpr std::size_t kFirstLineScanBytes = 1024;

// The last path component ("dir/Makefile" -> "Makefile").
std::string_view file_name_of(std::string_view path);

// The extension of a file name: the text after the last dot, absent when there is no dot
// or the only dot starts the name (".zshrc" has none, "a." has an empty one).
std::optional<std::string_view> extension_of(std::string_view file_name);

// Our alias table (exact, case-sensitive): "mjs" -> "js", "zshrc" -> "sh", ...; other
// extensions come back unchanged.
std::string_view alias_extension(std::string_view ext);

// The interpreter named by a #! line, as a bare program name: "#!/bin/sh" -> "sh",
// "#!/usr/bin/env -S node --flag" -> "node", "#!/usr/bin/python3.11" -> "python3.11".
std::optional<std::string> shebang_interpreter(std::string_view line);

// "python3.11" -> "python", "perl5" -> "perl": the name without a trailing version.
std::string_view without_version(std::string_view program);

// The mode named by an editor mode line, lower-cased: "-*- mode: python -*-",
// "-*- c++ -*-", "vim: set ft=python:", "vi: filetype=sh".
std::optional<std::string> mode_line_name(std::string_view line);

// A grammar for a first line that announces its format by a fixed opening ("<?xml",
// "<?php", "<!DOCTYPE html").
std::optional<std::string_view> grammar_for_opening(std::string_view line);

// Interpreter and mode names whose grammar name differs from the name itself, each with
// its grammar ("sh" -> "Bash", "node" -> "JavaScript"). Exposed so that tests can check
// every grammar named here exists.
struct NameToGrammar {
  std::string_view name;
  std::string_view grammar;
};
std::span<const NameToGrammar> program_grammars();
std::optional<std::string_view> grammar_for_program(std::string_view name);

std::string ascii_lower(std::string_view s);

}  // namespace quor::highlight

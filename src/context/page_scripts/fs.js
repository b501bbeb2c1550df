window.__KVARO__?.core.addNamespace(
  "fs",
  __KVARO__.core.commands(
    "fs",
    "exists mkdir read_dir read_file read_text_file read_text_file_lines read_text_file_lines_next write_text_file",
  ),
);

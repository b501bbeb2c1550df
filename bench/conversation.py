from harness import Row, native_ms


def rows():
    times = native_ms("conversation")
    yield Row("Read a 20 MB conversation", times["read_record"], times["parse_nlohmann"], "nlohmann-json", target=2)

"""The layer check: no file of a layer includes a folder above it or beside it (see layers.py for the table).
The first test reads the real tree; the others run the check on small trees that each show one kind of edge."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

SOURCE_DIR = os.environ.get("KELVO_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def check_tree(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return layers.check(root)


class TreeTest(unittest.TestCase):
    def test_tree_keeps_its_layers(self):
        problems = layers.check(SOURCE_DIR)
        self.assertEqual(problems, [], "\n" + "\n".join(problems))

    def test_table_has_no_cycle(self):
        # Each layer may use only layers listed before it, so no two folders can reach each other.
        order = list(layers.ALLOWED)
        for layer, allowed in layers.ALLOWED.items():
            for lower in allowed:
                with self.subTest(layer=layer, uses=lower):
                    self.assertLess(order.index(lower), order.index(layer))


# (name, files of the tree, the problems the check reports)
CASES = [
    ("a game includes a record below it", {
        "data/CQelMaze.h": "#pragma once\n",
        "training/Maze.cpp": '#include "data/CQelMaze.h"\n',
    }, []),
    ("the data store includes a game above it", {
        "training/Game.h": "#pragma once\n",
        "data/Store.cpp": '#include <vector>\n\n#include "training/Game.h"\n',
    }, ['data/Store.cpp:3: includes "training/Game.h" (data/ may use: port, services)']),
    ("services include a layer beside them", {
        "platform/Board.h": "#pragma once\n",
        "services/Sound.h": '#pragma once\n#include "platform/Board.h"\n',
    }, ['services/Sound.h:2: includes "platform/Board.h" (services/ may use: port)']),
    ("the card includes the data store beside it", {
        "data/Db.h": "",
        "card/forms/Window.cpp": '#include "data/Db.h"\n',
    }, ['card/forms/Window.cpp:1: includes "data/Db.h" (card/ may use: port, platform, services)']),
    ("the port includes anything of ours", {
        "app/Main.h": "",
        "port/Timer.cpp": '#include <app/Main.h>\n',
    }, ['port/Timer.cpp:1: includes "app/Main.h" (port/ may use: nothing of ours)']),
    ("a relative path climbs out of the folder", {
        "app/Main.h": "",
        "data/Store.cpp": '#include "../app/Main.h"\n',
    }, ['data/Store.cpp:1: includes "../app/Main.h" (data/ may use: port, services)']),
    ("own folder, its forms, a header beside it, system and Qt headers", {
        "card/Card.h": "#pragma once\n#include <QString>\n#include <cstdint>\n",
        "card/forms/Window.h": '#include "card/Card.h"\n#include "Helper.h"\n',
        "card/forms/Helper.h": "",
    }, []),
    ("the generated version header", {
        "app/forms/Menu.cpp": '#include "KelvoVersion.h"\n',
    }, []),
    ("an include in a comment", {
        "port/Clock.cpp": '// #include "app/Main.h" would make a cycle\n',
    }, []),
    ("the application uses every layer", {
        "app/main.cpp": "".join('#include "%s/X.h"\n' % layer for layer in layers.ALLOWED),
    }, []),
    ("a source folder that is not a layer", {
        "shell/Old.cpp": "",
        "tests/app/test_x.cpp": '#include "app/Main.h"\n',
    }, ["shell/: a source folder that is not a layer (add it to the table of layers)"]),
]


class CheckTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                self.assertEqual(check_tree(files), expected)


if __name__ == "__main__":
    unittest.main()

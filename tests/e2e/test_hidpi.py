# SPDX-License-Identifier: MIT
"""With QT_SCALE_FACTOR=2 the windows keep their layout at twice the size and a slot's picture
is scaled to device pixels, not blown up from its 119 x 39 layout size."""

import os
import unittest

from kestrova_e2e import (PICTURE_SIZE, PICTURES, SETTINGS_AREAS, TOOLBAR_AREA, Display, Kestrova,
                          recorder, scaled_picture, wait_for)


class HiDpi(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)

    def test_double_size_layout_and_sharp_pictures(self):
        display = self.display
        k = Kestrova(display, scale=2)
        self.addCleanup(k.stop)
        doubled = lambda area: tuple(2 * v for v in area)
        self.assertEqual(display.geometry(k.toolbar)[0], doubled(TOOLBAR_AREA))
        for slot in (1, 6):
            settings = k.open_settings(slot)
            self.assertEqual(display.geometry(settings)[0], doubled(SETTINGS_AREAS[slot]))
            program = recorder(os.path.join(display.root, f"emulator {slot}"))
            k.choose(slot, program, "cheet!")
            k.confirm(slot)

            picture = os.path.join(PICTURES, "cheet!.ico")
            sharp = lambda: k.picture_distances(slot, [picture])["cheet!.ico"] < 4
            wait_for(sharp, f"slot {slot} to show the picture at device resolution")
            # The same picture blown up from the layout size is measurably different.
            blurred = scaled_picture(picture, *PICTURE_SIZE).scaled_twice()
            shown = k.slot_shown(slot)
            self.assertGreater(shown.distance(blurred.crop(0, 0, shown.width, shown.height)), 4,
                               "the picture is drawn from its layout size, not device pixels")
        self.assertEqual(k.stderr(), "")


if __name__ == "__main__":
    unittest.main()

# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What zentak_keyd --dry-run prints."""

import re

PRESS = re.compile(r"^code (\d+): \S+ press$", re.M)


def dry_run_presses(text):
    """The key codes of the presses in zentak_keyd --dry-run's output, in order."""
    return [int(c) for c in PRESS.findall(text)]

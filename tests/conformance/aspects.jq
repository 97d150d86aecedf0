# SPDX-License-Identifier: LGPL-2.1-or-later
# The aspects in which our reader differs from FFmpeg on one movie of
# `qtplug compare --decode --json`, named as the conformance report's columns
# and as tests/conformance/known_differences.tsv names them (the reader's
# conformance test judges them alike). Pictures and blocks are compared as
# far as both sides go; a difference in their counts is an aspect of its own.
def differing_aspects:
  [ (if .attributes != "agree" then "attributes" else empty end),
    (.video // empty |
      (if .frames != .ffmpeg_frames then "video frames" else empty end),
      (if .times != "agree" then "video times" else empty end),
      (if .pictures_agreeing != ([.frames, .ffmpeg_frames] | min) then "pictures" else empty end)),
    (.sound // empty |
      (if .samples != .ffmpeg_samples then "sound samples" else empty end),
      (if .times != "agree" then "sound times" else empty end),
      (if .blocks_agreeing != ([.blocks, .ffmpeg_blocks] | min) then "sound blocks" else empty end)) ];

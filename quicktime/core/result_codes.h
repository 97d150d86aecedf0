// SPDX-License-Identifier: LGPL-2.1-or-later
// Mac OS and QuickTime result codes used by this platform layer (values as QuickTime defines them).
#pragma once

#include "quicktime/core/mac_types.h"

constexpr OSErr noErr = 0;
constexpr OSErr dskFulErr = -34;         // the disk, or the file size the process may write, is full
constexpr OSErr ioErr = -36;
constexpr OSErr bdNamErr = -37;          // bad file name, for example one that is too long
constexpr OSErr eofErr = -39;
constexpr OSErr tmfoErr = -42;           // too many files open
constexpr OSErr fnfErr = -43;            // file not found
constexpr OSErr paramErr = -50;
constexpr OSErr rfNumErr = -51;          // bad file reference number
constexpr OSErr permErr = -54;           // the file cannot be opened with the permission asked for
constexpr OSErr memFullErr = -108;
constexpr OSErr badChannel = -205;         // a null or unusable sound channel
constexpr OSErr badFormat = -206;          // sound that cannot be converted
constexpr OSErr siUnknownInfoType = -231;  // a sound component that does not know the selector
constexpr OSErr nilHandleErr = -109;
constexpr OSErr memWZErr = -111;         // the block was already disposed of
constexpr OSErr cDepthErr = -157;        // a pixel depth or format that a world cannot hold
constexpr OSErr notEnoughMemoryErr = -620;
constexpr OSErr notAFileErr = -1302;     // the path names a directory
constexpr OSErr couldNotResolveDataRef = -2000;
constexpr OSErr badImageDescription = -2001;
constexpr OSErr badPublicMovieAtom = -2002;  // the movie resource is malformed
constexpr OSErr cantFindHandler = -2003;
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidTrack = -2009;
constexpr OSErr invalidMovie = -2010;
constexpr OSErr invalidSampleTable = -2011;
constexpr OSErr invalidDataRef = -2012;
constexpr OSErr invalidTime = -2015;
constexpr OSErr movieToolboxUninitialized = -2020;
constexpr OSErr userDataItemNotFound = -2026;
constexpr OSErr badTrackIndex = -2028;
constexpr OSErr invalidSampleNum = -2037;
constexpr OSErr invalidSampleDescIndex = -2039;
constexpr OSErr invalidSampleDescription = -2041;
constexpr OSErr endOfDataReached = -2046;
constexpr OSErr noMovieFound = -2048;
constexpr OSErr qtmlUninitialized = -2093;
constexpr OSErr gestaltUndefSelectorErr = -5551;
constexpr OSErr codecErr = -8960;
constexpr OSErr noCodecErr = -8961;
constexpr OSErr editingNotAllowed = -9995;  // the media is not open for edits

// The functions the library exports, with the SAA external-function
// signature: the original 35, then the extensions. sntLoadFuncs registers
// all the others with the interpreter.
#pragma once

#include "rexx/saa.h"

// Declares the C entry points through which a Rexx interpreter calls the library. The interpreter
// finds them by their names as strings, so each symbol must stay visible and unmangled: the
// visibility attribute keeps it exported even when the build hides symbols by default, and extern
// "C" keeps its spelling. The shared signature carries the arguments in argc and argv and the
// answer in result, while the returned APIRET says only whether the call was correct. The frame in
// frame.cpp turns such a call into one operation and back.
#define SNT_API __attribute__((visibility("default")))

extern "C" {
// RegisterFunctions starts at index 1 of the export table, so this function has to stay entry 0
// there; with another one in that place, that other function would never be registered. Each later
// entry is registered with its table name as both the Rexx name and the entry point, so renaming a
// declaration here means renaming its table entry too.
SNT_API APIRET APIENTRY sntLoadFuncs(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
// On entry result->strlength is the capacity of the buffer at result->strptr, and on return it is
// the length of the answer. An answer that does not fit comes back in a newly allocated buffer, so
// a caller must read strptr again after the call.
SNT_API APIRET APIENTRY cpDetermineCodepage(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY cpX2Y(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgCreateTag(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgFreeTag(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgReadTag(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetArtist(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetTitle(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetAlbum(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetComment(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetYear(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetGenre(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetHeader(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetArtist(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetTitle(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetAlbum(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetComment(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetYear(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetGenre(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgWriteTag(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGenreToString(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgStringToGenre(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgIsThereATag(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macCreateEngine(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macFreeEngine(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macAddAdditionalMacros(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macAddMacro(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macProcess(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY macEmptyLine(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlCreate(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlGetValue(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlGetMValue(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlWasExist(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlExistKey(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY ctlFree(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
// Extensions.
SNT_API APIRET APIENTRY cpConvert(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
// An export's table entry defaults to Texts::kBounded, so one that needs whole arguments must ask
// for Texts::kWhole. Its operation must also answer through SetLongResult, because SetResult cuts
// the text whatever the entry says.
SNT_API APIRET APIENTRY mpgReadInfo(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgWriteInfo(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgGetTrack(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgSetTrack(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
// Takes any number of texts through Frame::AllWhole, since Arg reaches only the first three.
// Omitted arguments leave no gap in that list: with the second of three omitted it holds two
// texts, and the third argument is at index 1.
SNT_API APIRET APIENTRY cpDetect(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgReadPicture(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY cpDetectAll(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
SNT_API APIRET APIENTRY mpgListFiles(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
}

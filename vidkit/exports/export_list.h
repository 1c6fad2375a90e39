// Every export of vidkit, once. The build generates the .def files of both Windows trees and the
// import library for 32-bit clients from this list, and the export-table test compares the built
// DLL with it. Each entry's prototype is in vidkit/vidkit.h.
//
//   VIDKIT_EXPORT(Name)        standard calling convention; on i686 exported as _Name@N, N being
//                              the argument bytes, computed from the prototype
//   VIDKIT_EXPORT_PLAIN(Name)  the still-image kit's names, exported undecorated
//
// Keep each family's entries in its own section, in the order of the header; every entry ends
// its line with a backslash, so the section's closing comment stays last.

// ==== Switch, string, path, number and allocation helpers ====
#define VIDKIT_EXPORTS_HELPERS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(GetSwitch)                                         \
  VIDKIT_EXPORT(GetSwitchStr)                                      \
  VIDKIT_EXPORT(GetSwitchNum)                                      \
  VIDKIT_EXPORT(GetSwitchFractional)                               \
  VIDKIT_EXPORT(RemoveMinusSwitches)                               \
  VIDKIT_EXPORT(GetAndRemoveFirst)                                 \
  VIDKIT_EXPORT(GetAndRemoveFirstQuoted)                           \
  VIDKIT_EXPORT(Trim)                                              \
  VIDKIT_EXPORT(TrimAscii)                                         \
  VIDKIT_EXPORT(TrimL)                                             \
  VIDKIT_EXPORT(RemoveQuotes)                                      \
  VIDKIT_EXPORT(findchar)                                          \
  VIDKIT_EXPORT(GCDNums)                                           \
  VIDKIT_EXPORT(atofr)                                             \
  VIDKIT_EXPORT(atoU32)                                            \
  VIDKIT_EXPORT(U32toa)                                            \
  VIDKIT_EXPORT(CommaNum)                                          \
  VIDKIT_EXPORT(GetElapsedTime)                                    \
  VIDKIT_EXPORT(MakeFrameRate)                                     \
  VIDKIT_EXPORT(AddBackslash)                                      \
  VIDKIT_EXPORT(HasExtension)                                      \
  VIDKIT_EXPORT(ExpandFileName)                                    \
  VIDKIT_EXPORT(IsDirectory)                                       \
  VIDKIT_EXPORT(GetFilePieces)                                     \
  VIDKIT_EXPORT(GetDrive)                                          \
  VIDKIT_EXPORT(GetTempName)                                       \
  VIDKIT_EXPORT(qelfilesize)                                       \
  VIDKIT_EXPORT(CheckForDup)                                       \
  VIDKIT_EXPORT(utilmalloc)                                        \
  VIDKIT_EXPORT(utilfree)                                          \
  VIDKIT_EXPORT(overwrite)                                         \
  VIDKIT_EXPORT(CopyData)                                          \
  /* end of the helpers */

// ==== Bit-level files (QELFile) ====
#define VIDKIT_EXPORTS_BIT_FILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(QELFileOpen)                                    \
  VIDKIT_EXPORT(QELFileCreate)                                  \
  VIDKIT_EXPORT(QELFileCreateWithRead)                          \
  VIDKIT_EXPORT(QELFileClose)                                   \
  VIDKIT_EXPORT(QELFileBitPos)                                  \
  VIDKIT_EXPORT(QELFileSize)                                    \
  VIDKIT_EXPORT(QELFileGetPos)                                  \
  VIDKIT_EXPORT(QELFileSetPos)                                  \
  VIDKIT_EXPORT(QELFileIsInBuffer)                              \
  VIDKIT_EXPORT(QELFileAtEnd)                                   \
  VIDKIT_EXPORT(QELFileByteAlign)                               \
  VIDKIT_EXPORT(QELFileAlign)                                   \
  VIDKIT_EXPORT(QELFileFlush)                                   \
  VIDKIT_EXPORT(QELFileGetNB)                                   \
  VIDKIT_EXPORT(QELFileGet)                                     \
  VIDKIT_EXPORT(QELFileGet8)                                    \
  VIDKIT_EXPORT(QELFileGet16)                                   \
  VIDKIT_EXPORT(QELFileGet32)                                   \
  VIDKIT_EXPORT(QELFileGetBits)                                 \
  VIDKIT_EXPORT(QELFilePutNB)                                   \
  VIDKIT_EXPORT(QELFilePut)                                     \
  VIDKIT_EXPORT(QELFilePut8)                                    \
  VIDKIT_EXPORT(QELFilePut16)                                   \
  VIDKIT_EXPORT(QELFilePut32)                                   \
  VIDKIT_EXPORT(QELFilePutBits)                                 \
  VIDKIT_EXPORT(QELFileGetName)                                 \
  VIDKIT_EXPORT(QELFileGetLine)                                 \
  VIDKIT_EXPORT(QELFileGetTime)                                 \
  VIDKIT_EXPORT(QELFileSetTime)                                 \
  VIDKIT_EXPORT(QELFileErase)                                   \
  VIDKIT_EXPORT(QELFileRename)                                  \
  /* end of the bit-level files */

// ==== Status window, dialog frame and log ====
#define VIDKIT_EXPORTS_STATUS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(StatusInit)                              \
  VIDKIT_EXPORT(StatusOpen)                              \
  VIDKIT_EXPORT(StatusSet)                               \
  VIDKIT_EXPORT(StatusCheck)                             \
  VIDKIT_EXPORT(StatusAsk)                               \
  VIDKIT_EXPORT(StatusDoCancel)                          \
  VIDKIT_EXPORT(StatusMessage)                           \
  VIDKIT_EXPORT(StatusMessageTitle)                      \
  VIDKIT_EXPORT(StatusGetHWND)                           \
  VIDKIT_EXPORT(StatusClose)                             \
  VIDKIT_EXPORT(LogString)                               \
  VIDKIT_EXPORT(StatusUseConsole)                        \
  VIDKIT_EXPORT(QELDialogInit)                           \
  VIDKIT_EXPORT(QELDialogSetTimer)                       \
  VIDKIT_EXPORT(QELDialogSetFilter)                      \
  VIDKIT_EXPORT(QELDialogAsk)                            \
  VIDKIT_EXPORT(QELDialogMessage)                        \
  /* end of the status window and dialogs */

// ==== The decoder build ====
#define VIDKIT_EXPORTS_DECODER(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(ZervaControlPlatformFeatures)                      \
  VIDKIT_EXPORT(QELTimerRead)                                      \
  /* end of the decoder build */

// ==== AVI layer ====
#define VIDKIT_EXPORTS_AVI(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(QELAVIInit)                                 \
  /* end of the AVI layer */

// ==== Still-image kit ====
#define VIDKIT_EXPORTS_STILLS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT_PLAIN(allocimage)                                \
  VIDKIT_EXPORT_PLAIN(freeimage)                                 \
  VIDKIT_EXPORT_PLAIN(viewimage)                                 \
  VIDKIT_EXPORT_PLAIN(bmpinfo)                                   \
  VIDKIT_EXPORT_PLAIN(loadbmp)                                   \
  VIDKIT_EXPORT_PLAIN(savebmp)                                   \
  VIDKIT_EXPORT_PLAIN(pcxinfo)                                   \
  VIDKIT_EXPORT_PLAIN(loadpcx)                                   \
  VIDKIT_EXPORT_PLAIN(savepcx)                                   \
  VIDKIT_EXPORT_PLAIN(tgainfo)                                   \
  VIDKIT_EXPORT_PLAIN(loadtga)                                   \
  VIDKIT_EXPORT_PLAIN(loadtgawithalpha)                          \
  VIDKIT_EXPORT_PLAIN(savetga)                                   \
  VIDKIT_EXPORT_PLAIN(convertpaltorgb)                           \
  VIDKIT_EXPORT_PLAIN(convertrgbtopal)                           \
  VIDKIT_EXPORT(QELVICInit)                                      \
  VIDKIT_EXPORT_PLAIN(pnginfo)                                   \
  VIDKIT_EXPORT_PLAIN(loadpng)                                   \
  VIDKIT_EXPORT_PLAIN(savepng)                                   \
  VIDKIT_EXPORT_PLAIN(jpeginfo)                                  \
  VIDKIT_EXPORT_PLAIN(loadjpg)                                   \
  VIDKIT_EXPORT_PLAIN(savejpg)                                   \
  VIDKIT_EXPORT_PLAIN(gifinfo)                                   \
  VIDKIT_EXPORT_PLAIN(loadgif)                                   \
  VIDKIT_EXPORT_PLAIN(savegif)                                   \
  VIDKIT_EXPORT_PLAIN(tiffinfo)                                  \
  VIDKIT_EXPORT_PLAIN(loadtif)                                   \
  VIDKIT_EXPORT_PLAIN(loadtifwithalpha)                          \
  VIDKIT_EXPORT_PLAIN(savetif)                                   \
  /* end of the still-image kit */

// ==== Frame reader (GFile) ====
#define VIDKIT_EXPORTS_GFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(GFileOpen)                                    \
  VIDKIT_EXPORT(GFileGet)                                     \
  VIDKIT_EXPORT(GFileReset)                                   \
  VIDKIT_EXPORT(GFileClose)                                   \
  VIDKIT_EXPORT(GFileBestPalette)                             \
  /* end of the frame reader */

// ==== Frame reader: the command line (GFileCommandLine) ====
#define VIDKIT_EXPORTS_GFILE_COMMAND_LINE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(GFileCommandLine)                                          \
  /* end of the frame reader's command line */

// ==== Huffman tree encoder ====
#define VIDKIT_EXPORTS_HUFFMAN(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(HuffOpen)                                       \
  VIDKIT_EXPORT(HuffSetOutput)                                  \
  VIDKIT_EXPORT(HuffInitStats)                                  \
  VIDKIT_EXPORT(HuffInitLasts)                                  \
  VIDKIT_EXPORT(HuffAddStat)                                    \
  VIDKIT_EXPORT(HuffStartEncode)                                \
  VIDKIT_EXPORT(HuffEncode)                                     \
  VIDKIT_EXPORT(HuffClose)                                      \
  /* end of the Huffman tree encoder */

// ==== FLIC reader (QELFlic) ====
#define VIDKIT_EXPORTS_FLIC(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(QELFlicOpen)                                \
  VIDKIT_EXPORT(QELFlicGetNext)                             \
  VIDKIT_EXPORT(QELFlicGoto)                                \
  VIDKIT_EXPORT(QELFlicGetPalette)                          \
  VIDKIT_EXPORT(QELFlicGetName)                             \
  VIDKIT_EXPORT(QELFlicClose)                               \
  /* end of the FLIC reader */

// ==== FLIC writer (QELOFlic) ====
#define VIDKIT_EXPORTS_OFLIC(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(QELOFlicCreate)                              \
  VIDKIT_EXPORT(QELOFlicPutNext)                             \
  VIDKIT_EXPORT(QELOFlicClose)                               \
  /* end of the FLIC writer */

// ==== Frame writer (OGFile) ====
#define VIDKIT_EXPORTS_OGFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(OGFileCreate)                                  \
  VIDKIT_EXPORT(OGFilePut)                                     \
  VIDKIT_EXPORT(OGFilePutSoundAmount)                          \
  VIDKIT_EXPORT(OGFilePutSound)                                \
  VIDKIT_EXPORT(OGFileClose)                                   \
  VIDKIT_EXPORT(OGFileSetCompressor)                           \
  /* end of the frame writer */

// ==== Sound reader (SFile) ====
#define VIDKIT_EXPORTS_SFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(SFileOpen)                                    \
  VIDKIT_EXPORT(SFileGet)                                     \
  VIDKIT_EXPORT(SFileReset)                                   \
  VIDKIT_EXPORT(SFileClose)                                   \
  VIDKIT_EXPORT(SFileCommandLine)                             \
  /* end of the sound reader */

// ==== QuickTime readers ====
#define VIDKIT_EXPORTS_QUICKTIME(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(QTFileOpen)                                       \
  VIDKIT_EXPORT(QTFileGet)                                        \
  VIDKIT_EXPORT(QTFileGoto)                                       \
  VIDKIT_EXPORT(QTFileClose)                                      \
  VIDKIT_EXPORT(QTSFileOpen)                                      \
  VIDKIT_EXPORT(QTSFileGet)                                       \
  VIDKIT_EXPORT(QTSFileGoto)                                      \
  VIDKIT_EXPORT(QTSFileClose)                                     \
  VIDKIT_EXPORT(QELQTShutdown)                                    \
  /* end of the QuickTime readers */

// ==== Compressed sound writer (CSFile) ====
#define VIDKIT_EXPORTS_CSFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(CSFileOpen)                                    \
  VIDKIT_EXPORT(CSFileSetOutput)                               \
  VIDKIT_EXPORT(CSFilePut)                                     \
  VIDKIT_EXPORT(CSFileClose)                                   \
  VIDKIT_EXPORT(CSFileCommandline)                             \
  /* end of the compressed sound writer */

// ==== Every family ====
#define VIDKIT_EXPORTS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_HELPERS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_BIT_FILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_STATUS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_DECODER(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_AVI(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_STILLS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_GFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_GFILE_COMMAND_LINE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_HUFFMAN(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_FLIC(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_OFLIC(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_OGFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_SFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_QUICKTIME(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORTS_CSFILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN)

; The Windows installer (NSIS, from Debian's nsis package): the program, its demo, readme and
; licence under Program Files, a Start menu entry with the program's icon, an uninstaller, and
; an entry in Windows' list of installed programs. Built by tools/windows/package.sh, which
; defines VERSION, STAGE (the folder holding the files) and OUTPUT.
Unicode true
; A 64-bit installer for a 64-bit program (and one that runs under a 64-bit Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "TANGLEBURR"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\TANGLEBURR"
InstallDirRegKey HKLM "Software\TANGLEBURR" "InstallDir"
RequestExecutionLevel admin
BrandingText "TANGLEBURR ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "TANGLEBURR"
VIAddVersionKey "FileDescription" "TANGLEBURR installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Tangleburr developers, MIT licence"

!define MUI_ICON "${STAGE}\tangleburr.ico"
!define MUI_UNICON "${STAGE}\tangleburr.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tangleburr.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TANGLEBURR"

Section "TANGLEBURR"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\tangleburr.exe"
  File "${STAGE}\attract.demo"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\TANGLEBURR.lnk" "$INSTDIR\tangleburr.exe" "" "$INSTDIR\tangleburr.exe" 0
  WriteRegStr HKLM "Software\TANGLEBURR" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "TANGLEBURR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Tangleburr developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tangleburr.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\TANGLEBURR.lnk"
  Delete "$INSTDIR\tangleburr.exe"
  Delete "$INSTDIR\attract.demo"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\TANGLEBURR"
SectionEnd

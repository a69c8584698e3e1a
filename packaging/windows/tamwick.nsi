; The Windows installer, tamwick-<version>-windows-x64-setup.exe, made by scripts/package-windows
; with makensis from the files that go into the zip:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.1.0 -DVERSION4=2.1.0.0 -DSTAGE=<folder of the zip>
;            -DICON=<tamwick.ico> -DOUTFILE=<setup.exe> packaging/windows/tamwick.nsi
;
; For the user who runs it (no administrator; the user's own programs folder and registry) unless
; started elevated with /AllUsers (Program Files and the machine's registry). /S installs without
; a question, /AddToPath puts tamwick-cli on the PATH, /NoAssociation leaves .rwd's default
; program as it is. Installed again, it upgrades in place: the same folder, the same one entry in
; "Apps & features", the same choices unless the command line or the components page changes them.
;
; What it makes, and the uninstaller takes away again (nothing else):
;   the two programs, README.txt, LICENSE.txt and uninst.exe in the install folder;
;   a Start-menu entry;
;   the file type Tamwick.Archive with the verbs below, named in .rwd's "Open with" list;
;   the same verbs on every .rwd file, whatever program opens it (SystemFileAssociations\.rwd);
;   (when asked, as it is unless unticked) Tamwick.Archive as .rwd's default, the program that had
;     it given it back on uninstalling;
;   App Paths\tamwick.exe, the uninstall entry, and (when asked) the folder on the PATH.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include StrFunc.nsh
!include MUI2.nsh

${Using:StrFunc} StrStr
${Using:StrFunc} StrRep
${Using:StrFunc} UnStrRep

!define PRODUCT "Tamwick"
!define PUBLISHER "the Tamwick maintainers"
!define PROGID "Tamwick.Archive"
!define CLASSES "Software\Classes"
!define SYSTEM_RWD "${CLASSES}\SystemFileAssociations\.rwd"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamwick"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\tamwick.exe"
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; Windows' own error for "run this elevated".
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tamwick ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "tamwick-${VERSION}-windows-x64-setup.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tamwick.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var AllUsers  ; 1 for an install for every user of the machine

; ---- The verbs ----------------------------------------------------------------------------------
; Explorer's right-click menu on .rwd files: each verb's name, caption and command line are the
; lines of Verbs, and nowhere else; DEFAULT_VERB is the one a double-click runs where Tamwick opens
; .rwd files: Browse, which shows what the archive holds. They are written on Tamwick's file type and under SystemFileAssociations\.rwd, which
; Explorer adds to the menu whatever program opens .rwd files. Several selected archives start one
; tamwick.exe each (MultiSelectModel Document); those wait in turn for one another's batch.
!define DEFAULT_VERB "browse"

; MACRO KEY NAME CAPTION COMMAND, for each verb.
!macro Verbs MACRO KEY
  !insertmacro ${MACRO} "${KEY}" "extract" "&Extract" '"$INSTDIR\tamwick.exe" --extract "%1"'
  !insertmacro ${MACRO} "${KEY}" "extractto" "Extract &to…" '"$INSTDIR\tamwick.exe" --extract-to "%1"'
  !insertmacro ${MACRO} "${KEY}" "browse" "&Browse" '"$INSTDIR\tamwick.exe" --browse "%1"'
!macroend

!macro WriteVerb KEY NAME CAPTION COMMAND
  WriteRegStr SHCTX "${KEY}\shell\${NAME}" "" "${CAPTION}"
  WriteRegStr SHCTX "${KEY}\shell\${NAME}" "MultiSelectModel" "Document"
  WriteRegStr SHCTX "${KEY}\shell\${NAME}\command" "" '${COMMAND}'
!macroend

; Only a verb that still runs this install's tamwick.exe.
!macro DeleteVerb KEY NAME CAPTION COMMAND
  ReadRegStr $0 SHCTX "${KEY}\shell\${NAME}\command" ""
  ${If} $0 == '${COMMAND}'
    DeleteRegKey SHCTX "${KEY}\shell\${NAME}"
  ${EndIf}
!macroend

; ---- Install mode -------------------------------------------------------------------------------
; The mode from the command line: all users with /AllUsers (the process must be elevated), else
; the current user. Sets the registry root (SHCTX), the shell folders and $AllUsers.
!macro ChooseMode
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${If} ${Errors}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${Else}
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP \
        "Tamwick can be set up for all users only by an administrator: start this program with $\"Run as administrator$\"." \
        /SD IDOK
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${EndIf}
!macroend

Function un.onInit
  !insertmacro ChooseMode
FunctionEnd

; ---- The PATH -----------------------------------------------------------------------------------
; The PATH value of the user or of the machine in $0; empty when there is none. Error flag when it
; is too long for NSIS's strings: then it is left alone, never written back cut short.
!macro ReadPath
  ${If} $AllUsers == 1
    ReadRegStr $0 HKLM "${MACHINE_ENVIRONMENT}" "Path"
  ${Else}
    ReadRegStr $0 HKCU "${USER_ENVIRONMENT}" "Path"
  ${EndIf}
  ClearErrors
  StrLen $1 $0
  IntOp $2 ${NSIS_MAX_STRLEN} - 2
  ${If} $1 >= $2
    SetErrors
  ${EndIf}
!macroend

!macro WritePath
  ${If} $AllUsers == 1
    ${If} $0 == ""
      DeleteRegValue HKLM "${MACHINE_ENVIRONMENT}" "Path"
    ${Else}
      WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT}" "Path" $0
    ${EndIf}
  ${Else}
    ${If} $0 == ""
      DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
    ${Else}
      WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $0
    ${EndIf}
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
!macroend

Function AddToPath
  !insertmacro ReadPath
  ${If} ${Errors}
    DetailPrint "The PATH is too long to change safely; add $INSTDIR to it yourself."
    Return
  ${EndIf}
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 != ""
    Return
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 $INSTDIR
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  !insertmacro WritePath
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
FunctionEnd

; Takes the install folder out of the PATH wherever it stands in it, and nothing else.
!macro RemoveFromPath FUNCTION STRFUNC_PREFIX
  Function ${FUNCTION}
    !insertmacro ReadPath
    ${If} ${Errors}
      DetailPrint "The PATH is too long to change safely; take $INSTDIR out of it yourself."
      Return
    ${EndIf}
    ${${STRFUNC_PREFIX}StrRep} $1 ";$0;" ";$INSTDIR;" ";"
    ${If} $1 == ";$0;"
      Return
    ${EndIf}
    ; ";a;b;" back to "a;b"
    StrCpy $1 $1 "" 1
    StrCpy $0 $1 -1
    !insertmacro WritePath
  FunctionEnd
!macroend
!insertmacro RemoveFromPath "RemoveFromPath" ""
!insertmacro RemoveFromPath "un.RemoveFromPath" "Un"

; ---- .rwd's default program ---------------------------------------------------------------------
; Tamwick.Archive becomes .rwd's default; the one it replaces is kept in the uninstall entry.
; (A choice made in Explorer stays above either.)
Function Associate
  ReadRegStr $0 SHCTX "${CLASSES}\.rwd" ""
  ${If} $0 != "${PROGID}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "PreviousRwdType" $0
    WriteRegStr SHCTX "${CLASSES}\.rwd" "" "${PROGID}"
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "Associated" 1
FunctionEnd

; Where .rwd's default is still Tamwick.Archive, the one it replaced gets it back.
!macro Unassociate FUNCTION
  Function ${FUNCTION}
    ReadRegStr $0 SHCTX "${CLASSES}\.rwd" ""
    ${If} $0 == "${PROGID}"
      ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "PreviousRwdType"
      ${If} $1 == ""
        DeleteRegValue SHCTX "${CLASSES}\.rwd" ""
      ${Else}
        WriteRegStr SHCTX "${CLASSES}\.rwd" "" $1
      ${EndIf}
    ${EndIf}
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "PreviousRwdType"
  FunctionEnd
!macroend
!insertmacro Unassociate "Unassociate"
!insertmacro Unassociate "un.Unassociate"

; ---- Installing ---------------------------------------------------------------------------------
Section "Tamwick (the program and tamwick-cli)" SecMain
  SectionIn RO
  SetOutPath $INSTDIR
  File "${STAGE}\tamwick.exe"
  File "${STAGE}\tamwick-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninst.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tamwick.exe" "" "$INSTDIR\tamwick.exe" 0 \
    SW_SHOWNORMAL "" "Unpack TGCK game archives (.rwd) into folders"

  ; The file type, its icon and verbs, offered under .rwd's "Open with"; and the verbs on every
  ; .rwd file, whichever program opens it.
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "TimeGate WAD archive"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "FriendlyTypeName" "TimeGate WAD archive"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\tamwick.exe",0'
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell" "" "${DEFAULT_VERB}"
  !insertmacro Verbs WriteVerb "${CLASSES}\${PROGID}"
  !insertmacro Verbs WriteVerb "${SYSTEM_RWD}"
  WriteRegStr SHCTX "${CLASSES}\.rwd\OpenWithProgids" "${PROGID}" ""
  ; Win+R "tamwick", and Windows' own start of the program by name.
  WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\tamwick.exe"

  ; The entry of "Apps & features".
  ${If} $AllUsers == 1
    StrCpy $1 " /AllUsers"
  ${Else}
    StrCpy $1 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tamwick.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"$1'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe"$1 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "Associated" 0
SectionEnd

Section "Open .rwd files with Tamwick (a double-click extracts)" SecAssociate
  Call Associate
SectionEnd

Section /o "tamwick-cli on the PATH (for cmd and PowerShell)" SecPath
  Call AddToPath
SectionEnd

; The sections are declared above: .onInit names the PATH's.
Function .onInit
  !insertmacro ChooseMode
  ; /D= on the command line comes first; then where an older Tamwick is; then the default.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}  ; UserProgramFiles
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ; The PATH stays as the older install left it unless the user changes the choice.
  ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AddToPath" $R1
  ${IfNot} ${Errors}
    StrCpy $R3 1
  ${EndIf}
  ${If} $R3 == 1
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
  ; Likewise .rwd's default program, taken unless the older install or the command line says not.
  ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "Associated"
  ClearErrors
  ${GetOptions} $R0 "/NoAssociation" $R1
  ${IfNot} ${Errors}
    StrCpy $R3 0
  ${EndIf}
  ${If} $R3 == "0"
    SectionSetFlags ${SecAssociate} 0
  ${EndIf}
FunctionEnd

; An upgrade whose PATH or .rwd choice was taken back undoes it.
Function .onInstSuccess
  ${IfNot} ${SectionIsSelected} ${SecPath}
    Call RemoveFromPath
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecAssociate}
    Call Unassociate
  ${EndIf}
  ; SHCNE_ASSOCCHANGED: Explorer reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
FunctionEnd

; ---- Uninstalling -------------------------------------------------------------------------------
Section "Uninstall"
  Call un.RemoveFromPath

  ; Of .rwd only what the install added; the file type whole.
  Call un.Unassociate
  DeleteRegValue SHCTX "${CLASSES}\.rwd\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\.rwd\OpenWithProgids"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${CLASSES}\.rwd"
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  !insertmacro Verbs DeleteVerb "${SYSTEM_RWD}"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${SYSTEM_RWD}\shell"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${SYSTEM_RWD}"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${CLASSES}\SystemFileAssociations"
  DeleteRegKey SHCTX "${APP_PATHS_KEY}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The files the install put there, one by one: whatever else the user keeps in the folder stays,
  ; and so does the folder then.
  Delete "$INSTDIR\tamwick.exe"
  Delete "$INSTDIR\tamwick-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
SectionEnd

@echo off
rem Uses the program as build scripts do, through the errorlevel it leaves behind.
setlocal
set failures=0
> in.txt echo compiling
>> in.txt echo warning: unused
>> in.txt echo error: it broke

rem Input from a pipe; "if errorlevel N" holds for N and above. Not 1, which a pipe's
rem end taken for a failed read would give as well.
type in.txt | tarnquell.exe warning error /Q
if errorlevel 3 call :fail "type pipe: errorlevel 3 or more"
if not errorlevel 2 call :fail "type pipe: errorlevel below 2"

rem Input from a file; %errorlevel% is the status itself.
tarnquell.exe warning error /Q < in.txt
if not "%errorlevel%"=="2" call :fail "redirect: %errorlevel% instead of 2"

tarnquell.exe nothing /Q /N < in.txt
if not "%errorlevel%"=="1" call :fail "/N: %errorlevel% instead of 1"

tarnquell.exe a1 a2 a3 a4 a5 a6 a7 a8 a9 broke -q < in.txt
if not "%errorlevel%"=="10" call :fail "ten texts: %errorlevel% instead of 10"

tarnquell.exe zz "it broke" /Q < in.txt
if not "%errorlevel%"=="2" call :fail "quoted text: %errorlevel% instead of 2"

tarnquell.exe zz ""broke /Q < in.txt
if not "%errorlevel%"=="2" call :fail "doubled quotes: %errorlevel% instead of 2"

tarnquell.exe	zz	broke	/Q < in.txt
if not "%errorlevel%"=="2" call :fail "tabs: %errorlevel% instead of 2"

< in.txt tarnquell.exe /Q zz "it broke
if not "%errorlevel%"=="2" call :fail "unterminated quote: %errorlevel% instead of 2"

tarnquell.exe /Q > usage.txt
if not "%errorlevel%"=="0" call :fail "usage: %errorlevel% instead of 0"
for %%F in (usage.txt) do if not "%%~zF"=="588" call :fail "usage: %%~zF bytes instead of 588"

rem Every line gains its mark byte and keeps its CR LF: 45 bytes in, 48 out.
type in.txt | tarnquell.exe broke > out.txt
if not "%errorlevel%"=="1" call :fail "echo: %errorlevel% instead of 1"
for %%F in (out.txt) do if not "%%~zF"=="48" call :fail "echo: %%~zF bytes instead of 48"

if not "%failures%"=="0" (
  echo %failures% FAILED
  exit /b 1
)
echo ALL PASSED
exit /b 0

:fail
echo FAIL: %~1
set /a failures+=1
exit /b 0

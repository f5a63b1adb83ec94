MsgBox "a"

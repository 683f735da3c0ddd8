dim P0 as new RUVPath
dim L1 as new RUVLabPos
dim P1 as new RUVPort

sub main
call P0.Begin
''<<P0
call P0.Box(-0.5, -0.5, 0.5, 0.5)
call P0.Line(-0.5, 0, 0.5, 0)
''>>
call P0.End
end sub

sub LabPos
call L1.at(0, -0.6)
end sub

sub [UniversalIN]
call P1.name("UniversalIN")
call P1.at(-0.5, 0)
call P1.direction(180)
end sub

sub [UniversalOUT]
call P1.name("UniversalOUT")
call P1.at(0.5, 0)
call P1.IOtype(1)
call P1.direction(0)
end sub

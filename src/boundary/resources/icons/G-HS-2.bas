sub main
call Path.Begin
'' <<Path:0
call Path.Box(-0.5, -0.25, 0.5, 0.25)
call Path.Polygon(3, -0.3, -0.2, 0, 0.2, 0.3, -0.2)
call Path.Line(0, -0.25, 0, 0.25)
call Path.Box(-0.1, -0.05, 0.1, 0.05)
'' >>
call Path.End
end sub

sub LabPos
call Label.at(0, -0.6)
end sub

sub ports
call Port.name("In_H")
call Port.at(-0.5, -0.1)
call Port.direction(180)
call Port.name("In_C")
call Port.at(0.5, 0.1)
call Port.direction(0)
call Port.name("Out_H")
call Port.at(0.5, -0.1)
call Port.IOtype(1)
call Port.direction(0)
call Port.name("Out_C")
call Port.at(-0.5, 0.1)
call Port.IOtype(1)
call Port.direction(180)
call Port.name("Hot_Water_Decant")
call Port.at(0.25, -0.5)
call Port.IOtype(1)
call Port.direction(270)
call Port.name("Cold_Water_Decant")
call Port.at(-0.25, -0.5)
call Port.IOtype(1)
call Port.direction(270)
call Port.name("UniversalIN")
call Port.at(-0.25, 0.5)
call Port.direction(90)
call Port.name("UniversalOUT")
call Port.at(0.25, 0.5)
call Port.IOtype(1)
call Port.direction(90)
call Port.name("Outs_H")
call Port.at(0.5, -0.2)
call Port.IOtype(1)
call Port.direction(0)
call Port.name("Outs_C")
call Port.at(-0.5, 0.2)
call Port.IOtype(1)
call Port.direction(180)
end sub

#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 5.1
Junction.0.Knot = 1 2 3
Junction.0.RST = urban
Junction.0.Friction = 0.9
Junction.0.ArmAlpha = 0 120 240
Junction.0.ArmRadius = 5 6
Junction.0.MainArms = 0 2
Junction.0.ID = 30
Junction.0.RL.0 = 1 2 3 4 5 6 7 8
Junction.1.Knot = 1 2 3
Junction.1.ArmAlpha = 0 10 20 30 40 50 60 70 80
Junction.1.MainArms = 0 1
